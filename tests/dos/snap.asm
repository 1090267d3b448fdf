; SNAP.COM: writes the 4,000 bytes of the screen shown to the file named on
; its command line, for the screen a program left behind. Exit code 0, or 1
; when the file cannot be written. It runs on an 8086 too.

        cpu     8086
        org     100h

        call    createNamed
        jc      failEnd
        call    writeScreen
        jc      failEnd
        jmp     closeAndEnd

%include "named.inc"
%include "screen.inc"
