; CLOCK.COM: writes the time to the file named on its command line, for
; timing a program between two runs of it: six bytes, the BIOS tick count
; (dword at 0040:006C, 18.2 a second) and the timer's count within the tick
; (channel 0 counts down from 65536 once a tick). At fixed cycles the
; emulator's timer runs with the instructions done, so a time read so
; repeats exactly. Exit code 0, or 1 when the file cannot be written.

        cpu     386
        org     100h

        call    createNamed
        jc      failEnd
        push    word 40h
        pop     es
        cli
        xor     al, al                  ; latch channel 0
        out     43h, al
        in      al, 40h
        mov     ah, al
        in      al, 40h
        xchg    al, ah
        mov     [count], ax
        mov     eax, [es:6Ch]
        ; A tick due but not yet counted (the interrupts are off): the
        ; count has wrapped past it when it is still high.
        mov     dx, ax
        mov     al, 0Ah                 ; the PIC's request register
        out     20h, al
        in      al, 20h
        test    al, 1
        mov     ax, dx
        jz      .counted
        cmp     word [count], 8000h
        jb      .counted
        inc     eax
.counted:
        sti
        mov     [ticks], eax
        mov     ah, 40h
        mov     cx, 6
        mov     dx, ticks
        int     21h
        jc      failEnd
        jmp     closeAndEnd

%include "named.inc"

ticks   dd      0
count   dw      0
