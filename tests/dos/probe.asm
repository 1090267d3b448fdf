; PROBE.COM: a stand-in for the installer's key handling, to try the key
; feeder on. Draws a line, drops keys typed ahead, waits by polling (as the
; title screen does) and reads the key, draws it, drops keys again, reads one
; more key blocking (as the field editor does), draws it, puts "Z" and Enter
; into the BIOS buffer, and ends with that last key's character as its exit
; code.

        cpu     386
        org     100h

        push    word 40h
        pop     fs
        mov     ax, 0B800h
        cmp     byte [fs:49h], 7
        jne     .colour
        mov     ax, 0B000h
.colour:
        mov     es, ax
        xor     di, di
        mov     si, line
        mov     ah, 1Eh
        call    put
        call    drop
.wait:  mov     ah, 1
        int     16h
        jz      .wait
        xor     ah, ah
        int     16h
        mov     di, 160
        call    show
        call    drop
        xor     ah, ah
        int     16h
        push    ax
        mov     di, 320
        call    show
        mov     word [fs:1Eh], 2C5Ah    ; the type-ahead buffer: Z, Enter
        mov     word [fs:20h], 1C0Dh
        mov     word [fs:1Ah], 1Eh
        mov     word [fs:1Ch], 22h
        pop     ax
        mov     ah, 4Ch
        int     21h

; Reads and drops what waits.
drop:   mov     ah, 1
        int     16h
        jz      .done
        xor     ah, ah
        int     16h
        jmp     drop
.done:  ret

; Draws "KEY " and the key's character and scan code (hex) at di.
show:   push    ax
        mov     si, keyw
        mov     ah, 70h
        call    put
        pop     ax
        mov     [es:di], al
        mov     byte [es:di+1], 4Fh
        mov     word [es:di+2], 0720h
        add     di, 4
        mov     al, ah
        shr     al, 4
        call    hex
        mov     al, ah
        and     al, 0Fh
hex:    add     al, '0'
        cmp     al, '9'
        jbe     .d
        add     al, 7
.d:     mov     [es:di], al
        mov     byte [es:di+1], 07h
        add     di, 2
        ret

; Stores the zero-ended text at si from di in attribute ah.
put:    lodsb
        or      al, al
        jz      .done
        stosw
        jmp     put
.done:  ret

line    db      'PROBE READY', 0
keyw    db      'KEY ', 0
