; Example reset installer: asks Quorven whether the installed Editor dates
; from before the current release, and if so where that release is.
;
;   makensis -DLIST_URL=http://server/resetpage.ini example-reset.nsi
;
; A default NSIS 3 (Unicode) script; it finds the plug-in as example.nsi
; does: in makensis's own Plugins folder, or in -DPLUGIN_DIR.
; QUORVEN4 shows a series of message boxes (2 to 12) with its progress,
; each waiting for OK, unless the installer runs silent. With REPORT
; defined the installer writes each string it popped into that file, one
; "QUORVEN4=string" a line, top of the stack first.

!ifndef LIST_URL
  !define LIST_URL "http://127.0.0.1:8080/lists/resetpage.ini"
!endif
!ifndef OUTFILE
  !define OUTFILE "example-reset-setup.exe"
!endif
!ifdef PLUGIN_DIR
  !addplugindir /x86-unicode "${PLUGIN_DIR}/x86-unicode"
  !addplugindir /amd64-unicode "${PLUGIN_DIR}/amd64-unicode"
!endif

Name "Quorven reset example"
OutFile "${OUTFILE}"
RequestExecutionLevel user
ShowInstDetails show
Page instfiles
!ifdef REPORT
  ; Unattended: the window closes by itself when the section ends.
  AutoCloseWindow true
!endif

Var offerName ; QUORVEN4: the file name of the offer, or "true" for none
Var offerDir ; its directory, popped only when there is an offer

Section
  ; QUORVEN4 pops the list address and pushes "true", or the directory
  ; part of the list's url and then its file name, so that the name is on
  ; top.
  Push "${LIST_URL}"
  Quorven::QUORVEN4
  Pop $offerName
  StrCmp $offerName "true" +2
    Pop $offerDir

!ifdef REPORT
  FileOpen $0 "${REPORT}" w
  FileWrite $0 "QUORVEN4=$offerName$\r$\n"
  StrCmp $offerName "true" +2
    FileWrite $0 "QUORVEN4=$offerDir$\r$\n"
  FileClose $0
!else
  StrCmp $offerName "true" 0 +3
    DetailPrint "The installed Editor is current: nothing to offer."
    Goto +2
    DetailPrint "A newer Editor is available: $offerDir$offerName"
!endif
SectionEnd
