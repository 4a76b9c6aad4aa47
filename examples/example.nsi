; Example installer: asks Quorven whether a listed product is installed,
; or was removed recently, before it installs anything.
;
;   makensis -DLIST_URL=http://server/instpage.ini example.nsi
;   makensis "-XTarget amd64-unicode" -DLIST_URL=... example.nsi   (64-bit)
;
; A default NSIS 3 script: a Unicode installer, which takes the x86-unicode
; plug-in (amd64-unicode with the Target above; example-ansi.nsi is the
; same installer in ANSI). With the release zip unpacked over the NSIS
; folder, makensis finds the plug-in in its own Plugins folder. Elsewhere,
; -DPLUGIN_DIR=/path/to/Plugins names the folder that holds
; x86-unicode/Quorven.dll and its kin (dist/Plugins in a checkout). With REG_VIEW=64 (or 32) the checks read that
; registry view, as NSIS's own registry instructions do after SetRegView.
; With REPORT defined the installer runs silently and writes what each
; check handed back into that file, one "NAME=result" a line.

!ifndef LIST_URL
  !define LIST_URL "http://127.0.0.1:8080/lists/instpage.ini"
!endif
!ifndef OUTFILE
  !define OUTFILE "example-setup.exe"
!endif
!ifdef PLUGIN_DIR
  ; Each folder tied to its flavour: a script of the wrong flavour fails
  ; when it is built, never when it runs.
  !addplugindir /x86-unicode "${PLUGIN_DIR}/x86-unicode"
  !addplugindir /amd64-unicode "${PLUGIN_DIR}/amd64-unicode"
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
!ifdef REG_VIEW
  SetRegView ${REG_VIEW}
!endif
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
