; SNAP.COM: writes the 4,000 bytes of the screen shown to the file named on
; its command line, for the screen a program left behind. Exit code 0, or 1
; when the file cannot be written.

        cpu     386
        org     100h

        call    tailName
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .fail
        mov     bx, ax
        call    writeScreen
        jc      .fail
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
.fail:  mov     ax, 4C01h
        int     21h

%include "tail.inc"
%include "screen.inc"
