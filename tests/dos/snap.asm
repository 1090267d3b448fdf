; SNAP.COM: writes the 4,000 bytes of the screen shown to the file named on
; its command line, for the screen a program left behind. Exit code 0, or 1
; when the file cannot be written.

        cpu     386
        org     100h

        mov     si, 81h                 ; the command tail: skip blanks
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        lea     dx, [si-1]
.end:   cmp     al, ' '
        jbe     .cut
        lodsb
        jmp     .end
.cut:   mov     byte [si-1], 0
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .fail
        mov     bx, ax
        push    word 40h
        pop     es
        mov     dx, [es:4Eh]            ; start of the page shown
        mov     ax, 0B800h
        cmp     byte [es:49h], 7        ; mode 7: the monochrome adapter
        jne     .colour
        mov     ax, 0B000h
.colour:
        mov     ds, ax
        mov     cx, 4000
        mov     ah, 40h
        int     21h
        jc      .fail
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
.fail:  mov     ax, 4C01h
        int     21h
