; VIDEO.COM: puts the display in another BIOS video mode and page, as a
; program run before the installer may leave it.
;
;   VIDEO mode page
;
; mode and page are single decimal digits (VIDEO 1 0: 40 x 25 colour text).
; Exit code 0.

        cpu     386
        org     100h

        mov     si, 81h
        call    digit
        xor     ah, ah                  ; int 10h 00h: set the mode
        int     10h
        call    digit
        mov     ah, 05h                 ; select the active page
        int     10h
        mov     ax, 4C00h
        int     21h

; The next digit of the command tail from SI, as a number in AL.
digit:  lodsb
        cmp     al, ' '
        je      digit
        sub     al, '0'
        ret
