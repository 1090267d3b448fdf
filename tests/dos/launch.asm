; LAUNCH.COM: starts a program as a menu program or a shell may, with the
; name after its environment spelled as the parent chose.
;
;   LAUNCH program-path given-name
;
; Loads the program (int 21h 4B01h: load, do not run), writes given-name
; (a relative name, say) over the name DOS put after the child's
; environment, then starts it with an empty command tail. Ends with the
; program's exit code, or 1 when it cannot be loaded.

        cpu     386
        org     100h

        mov     sp, stack_top
        mov     bx, (stack_top - $$ + 100h + 15) / 16
        mov     ah, 4Ah                 ; give back what a COM program holds
        int     21h
        mov     si, 81h
        call    word_at
        mov     [path], dx
        call    word_at
        mov     [given], dx
        mov     [block + 4], cs         ; tail and FCBs: ours
        mov     [block + 8], cs
        mov     [block + 12], cs
        mov     dx, [path]
        mov     bx, block
        mov     ax, 4B01h
        int     21h
        jc      fail
        mov     ah, 62h                 ; the child's PSP is current now
        int     21h
        mov     [child], bx
        mov     es, bx
        mov     word [es:0Ah], ended    ; where its end comes back to
        mov     [es:0Ch], cs
        mov     es, [es:2Ch]            ; its environment: past the strings
        xor     di, di
.str:   cmp     byte [es:di], 0
        je      .strs
.chr:   inc     di
        cmp     byte [es:di], 0
        jne     .chr
        inc     di
        jmp     .str
.strs:  add     di, 3                   ; the closing zero, the count word
        mov     si, [given]
.copy:  lodsb
        stosb
        or      al, al
        jnz     .copy
        mov     [saved_sp], sp
        mov     bx, [child]
        mov     ds, bx
        mov     es, bx
        cli
        mov     ss, [cs:block + 16]
        mov     sp, [cs:block + 14]
        sti
        xor     ax, ax
        jmp     far [cs:block + 18]

ended:  mov     ax, cs
        cli
        mov     ss, ax
        mov     sp, [cs:saved_sp]
        sti
        mov     ds, ax
        mov     es, ax
        mov     ah, 4Dh                 ; the child's exit code
        int     21h
        mov     ah, 4Ch
        int     21h

fail:   mov     ax, 4C01h
        int     21h

; The next word of the command tail from SI: DX points to it, ended with a
; zero byte; SI moves past it.
word_at:
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        lea     dx, [si - 1]
.end:   cmp     al, ' '
        jbe     .cut
        lodsb
        jmp     .end
.cut:   mov     byte [si - 1], 0
        ret

path    dw      0
given   dw      0
child   dw      0
saved_sp dw     0
tail    db      0, 0Dh
; Environment (0: a copy of ours), tail, two FCBs, then what DOS fills in:
; the child's SS:SP at 14, its CS:IP at 18.
block   dw      0
        dw      tail, 0
        dw      5Ch, 0
        dw      6Ch, 0
        dd      0, 0
        times 256 db 0
stack_top:
