; STAMP.COM: makes the file named on its command line, empty, and asks DOS
; to stamp it 25 March 1992 01:01:00 (function 5701h), to find out whether
; the drive keeps stamps. Exit code 0, or 1 when the file cannot be made.

        cpu     386
        org     100h

        call    createNamed
        jc      failEnd
        mov     ax, 5701h
        mov     cx, 1 << 11 | 1 << 5                    ; 01:01:00
        mov     dx, (1992 - 1980) << 9 | 3 << 5 | 25    ; 25 March 1992
        int     21h
        jmp     closeAndEnd

%include "named.inc"
