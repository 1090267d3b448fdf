; ARGREC.COM: a stand-in for a program the installer runs through the
; command processor (QN, PKZIP). Appends one line to C:\ARGS.TXT: its own
; path as DOS passed it (after the environment's strings), a bar, and its
; command tail as it arrived. Exit code 0.

        cpu     386
        org     100h

        mov     ax, 3D01h               ; open for writing, else create
        mov     dx, log
        int     21h
        jnc     .opened
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .end
.opened:
        mov     bx, ax
        mov     ax, 4202h               ; to the end
        xor     cx, cx
        xor     dx, dx
        int     21h
        ; The own path: past the environment's strings and the count word.
        push    ds
        mov     ds, [2Ch]
        xor     si, si
.str:   cmp     byte [si], 0
        je      .strs
.chr:   lodsb
        or      al, al
        jnz     .chr
        jmp     .str
.strs:  add     si, 3
        mov     dx, si
        xor     cx, cx
.len:   lodsb
        or      al, al
        jz      .got
        inc     cx
        jmp     .len
.got:   mov     ah, 40h
        int     21h
        pop     ds
        mov     ah, 40h
        mov     cx, 1
        mov     dx, colon
        int     21h
        mov     ah, 40h
        xor     cx, cx
        mov     cl, [80h]
        mov     dx, 81h
        int     21h
        mov     ah, 40h
        mov     cx, 2
        mov     dx, crlf
        int     21h
        mov     ah, 3Eh
        int     21h
.end:   mov     ax, 4C00h
        int     21h

log     db      'C:\ARGS.TXT', 0
colon   db      '|'
crlf    db      13, 10
