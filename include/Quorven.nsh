; Quorven.nsh: the checks of the Quorven plug-in as macros, so that a script
; never pushes or pops for them. Each macro leaves the stack as it found it
; and works in every flavour (x86-ansi, x86-unicode, amd64-unicode): NSIS
; takes the plug-in of the installer's own flavour.
;
;   !include "LogicLib.nsh"
;   !include "Quorven.nsh"
;
;   ${QuorvenInstalled} "http://server/instpage.ini" $0
;   ${If} ${Errors}
;     ; the list could not be fetched: nothing is known
;   ${ElseIf} $0 != "true"
;     ; $0 is the REGPATH of the product found
;   ${EndIf}
;
; Every macro clears the error flag first; the plug-in sets it when the
; list could not be fetched, and leaves it clear otherwise.

!ifndef QUORVEN_NSH_INCLUDED
!define QUORVEN_NSH_INCLUDED

; ${QuorvenInstalled} URL RESULT
;   RESULT: the REGPATH of the first listed product that is installed;
;   "true" when none is, or when the list could not be fetched (then the
;   error flag is set).
!macro QuorvenInstalled URL RESULT
  ClearErrors
  Push "${URL}"
  Quorven::QUORVEN
  Pop ${RESULT}
!macroend
!define QuorvenInstalled "!insertmacro QuorvenInstalled"

; ${QuorvenRemovedWithin} WINDOW URL RESULT
;   WINDOW: 100 (QUORVEN2) or 15 (QUORVEN3), in YYYYMMDD numbers.
;   RESULT: the REGPATH of the first listed product that is installed;
;   "date failed" when none is and the product's uninstall date lies less
;   than WINDOW below today's; "network_error" when the list could not be
;   fetched (the error flag is set then too); "true" otherwise.
!macro QuorvenRemovedWithin WINDOW URL RESULT
  ClearErrors
  Push "${URL}"
  !if "${WINDOW}" == "100"
    Quorven::QUORVEN2
  !else if "${WINDOW}" == "15"
    Quorven::QUORVEN3
  !else
    !error "QuorvenRemovedWithin: the window is 100 or 15, not ${WINDOW}"
  !endif
  Pop ${RESULT}
!macroend
!define QuorvenRemovedWithin "!insertmacro QuorvenRemovedWithin"

; ${QuorvenResetOffer} URL NAME DIRECTORY
;   When the stored date that the reset list names is older than the
;   list's, NAME and DIRECTORY get the offer's file name and the part of its
;   address before it; otherwise both are empty (the error flag is set when
;   the list could not be fetched). QUORVEN4 pushes one string or two: a
;   mark below them, which no directory part can equal (it holds a line
;   break, and a list's value never does), tells which.
;   It shows 2 to 12 message boxes, each waiting for OK, unless the
;   installer is silent.
!macro QuorvenResetOffer URL NAME DIRECTORY
  ClearErrors
  Push "Quorven: no offer$\n"
  Push "${URL}"
  Quorven::QUORVEN4
  Pop ${NAME}
  Pop ${DIRECTORY}
  StrCmp ${DIRECTORY} "Quorven: no offer$\n" 0 +4
    StrCpy ${NAME} ""
    StrCpy ${DIRECTORY} ""
    Goto +3
  ; An offer: the mark is still on the stack. Exch and Pop take it off
  ; and give $0 back its own value.
  Exch $0
  Pop $0
!macroend
!define QuorvenResetOffer "!insertmacro QuorvenResetOffer"

!endif
