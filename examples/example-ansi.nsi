; The example installer of example.nsi as an ANSI installer (NSIS 2
; style): "Unicode false" makes makensis take the x86-ansi plug-in.
;
;   makensis -DLIST_URL=http://server/instpage.ini example-ansi.nsi
;
; makensis finds the plug-in in its own Plugins folder, where the release
; zip puts it; -DPLUGIN_DIR=/path/to/Plugins names another folder that
; holds x86-ansi/Quorven.dll (dist/Plugins in a checkout).
; With REPORT defined the installer runs silently and writes what each
; check handed back into that file, one "NAME=result" a line.

Unicode false

!ifndef LIST_URL
  !define LIST_URL "http://127.0.0.1:8080/lists/instpage.ini"
!endif
!ifndef OUTFILE
  !define OUTFILE "example-ansi-setup.exe"
!endif
!ifdef PLUGIN_DIR
  ; Tied to the flavour: a Unicode script finds no plug-in here when it is
  ; built, rather than a wrong one when it runs.
  !addplugindir /x86-ansi "${PLUGIN_DIR}/x86-ansi"
!endif

Name "Quorven example"
OutFile "${OUTFILE}"
RequestExecutionLevel user
!ifdef REPORT
  SilentInstall silent
!endif

Var installedProduct ; QUORVEN: the REGPATH found, or "true" for none
Var removedLately ; QUORVEN2: REGPATH, "date failed", "network_error" or "true"
Var removedVeryLately ; QUORVEN3: the same, with a window of 15 instead of 100

Section
  ; Each check pops the list address and pushes one result. /NOUNLOAD
  ; keeps the plug-in loaded for the next call.
  Push "${LIST_URL}"
  Quorven::QUORVEN /NOUNLOAD
  Pop $installedProduct

  Push "${LIST_URL}"
  Quorven::QUORVEN2 /NOUNLOAD
  Pop $removedLately

  Push "${LIST_URL}"
  Quorven::QUORVEN3
  Pop $removedVeryLately

!ifdef REPORT
  FileOpen $0 "${REPORT}" w
  FileWrite $0 "QUORVEN=$installedProduct$\r$\n"
  FileWrite $0 "QUORVEN2=$removedLately$\r$\n"
  FileWrite $0 "QUORVEN3=$removedVeryLately$\r$\n"
  FileClose $0
!else
  StrCmp $installedProduct "true" +3
    MessageBox MB_OK|MB_ICONINFORMATION "$installedProduct is installed already."
    Quit
  StrCmp $removedLately "date failed" 0 +3
    MessageBox MB_OK|MB_ICONINFORMATION "The product was removed lately."
    Quit
  StrCmp $removedLately "network_error" 0 +2
    DetailPrint "The check list could not be fetched; installing anyway."
  DetailPrint "Nothing listed is installed: installing."
!endif
SectionEnd
