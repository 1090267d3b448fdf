; STAMP.COM: makes the file named on its command line, empty, and asks DOS
; to stamp it with the release's stamp (function 5701h), to find out whether
; the drive keeps stamps. Exit code 0, or 1 when the file cannot be made.
; RELEASE_TIME and RELEASE_DATE come packed from the assembler's command
; line (dosbox.py reads them from src/container/layout.h).

        cpu     386
        org     100h

        call    createNamed
        jc      failEnd
        mov     ax, 5701h
        mov     cx, RELEASE_TIME
        mov     dx, RELEASE_DATE
        int     21h
        jmp     closeAndEnd

%include "named.inc"
