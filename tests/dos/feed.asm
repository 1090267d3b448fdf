; FEED.COM: a resident key feeder on int 16h for the DOSBox tests.
;
;   FEED path-of-script
;
; The script is a list of 4-byte records: the key as int 16h gives it in AX
; (scan code high, character low), then a flag word. A key is served only
; once the program waits for one, since the installer reads and drops keys
; typed ahead: on a blocking read (AH=00h/10h), or after a run of polls
; (AH=01h/11h) that found nothing. At each such wait the 4,000 bytes of the
; screen go to C:\Snnn.SCR, numbered from 001. A key flagged 1 is for the
; command processor after the program has ended: served at the same waits,
; without a dump (DOSBox-X's command processor polls away any key it finds
; after a command, so a key served at the first poll would be lost).
; A key flagged 2 is served after Ctrl+Break and a critical error are raised
; as DOS raises them (int 1Bh, int 23h, then int 24h for drive A: not ready
; on a write, fail, retry and ignore allowed); the critical-error handler's
; answer, one byte each time, goes to the end of C:\TRAPS.BIN.
; A record flagged 4 is no key: once the key before it is served, the next
; block read (int 21h function 3Fh of 16,384 bytes) takes a dump too, so
; that a screen can be seen while the program works. Beside each dump,
; C:\Snnn.CUR holds the video state: the cursor's position (DX of int 10h
; function 03h) and scan lines (CX), then the mode and columns (AX of
; function 0Fh) and the active page (BH, as a word).
; Keys already in the BIOS buffer (those the program stuffed) go first, and
; once the script is used up every call goes to the BIOS.
;
; On int 21h it notes the name of each file made with function 3Ch and
; appends a record to C:\STAMPS.BIN for each stamp set with function 5701h:
; the file's name (16 bytes, zero-padded), then the time and the date words,
; as asked for (some drives keep no stamp at all).

        cpu     386
        org     100h

PollsBeforeWait equ 8
MaxKeys         equ 512

start:  jmp     install

old16   dd      0
polls   dw      0
pend    dw      0               ; a key offered to polls, not read yet
havep   db      0
next    dw      keys
last    dw      keys
dumps   dw      0
dname   db      'C:\S000.SCR', 0
old21   dd      0
busy    db      0               ; our own DOS calls pass straight through
sname   db      'C:\STAMPS.BIN', 0
tname   db      'C:\TRAPS.BIN', 0
answer  db      0
armed   db      0               ; a dump waits for the next block read
video   times 4 dw 0
names   times 20 * 16 db 0      ; the name each handle was made with
stamp   times 20 db 0

; Int 16h: our part is functions 00h, 01h, 10h and 11h.
hook:   cmp     ah, 00h
        je      .read
        cmp     ah, 10h
        je      .read
        cmp     ah, 01h
        je      .poll
        cmp     ah, 11h
        je      .poll
.bios:  jmp     far [cs:old16]

.read:  call    biosHas
        jnz     .bios
        cmp     byte [cs:havep], 0
        jne     .takep
        call    take
        jc      .bios
        iret
.takep: mov     byte [cs:havep], 0
        mov     ax, [cs:pend]
        iret

.poll:  call    biosHas
        jnz     .bios
        cmp     byte [cs:havep], 0
        jne     .offer
        call    ahead
        jc      .bios
        inc     word [cs:polls]
        cmp     word [cs:polls], PollsBeforeWait
        jb      .none
        call    take
        mov     [cs:pend], ax
        mov     byte [cs:havep], 1
.offer: mov     ax, [cs:pend]
        push    bp
        mov     bp, sp
        and     word [bp+6], ~40h       ; ZF clear: a key waits
        pop     bp
        iret
.none:  push    bp
        mov     bp, sp
        or      word [bp+6], 40h        ; ZF set: nothing waits
        pop     bp
        iret

; ZF clear when the BIOS buffer holds a key. Keeps AX.
biosHas:
        push    ax
        push    ds
        push    word 40h
        pop     ds
        mov     ax, [1Ah]
        cmp     ax, [1Ch]
        pop     ds
        pop     ax
        ret

; Carry when the script is used up.
ahead:  push    bx
        mov     bx, [cs:next]
        cmp     bx, [cs:last]
        jae     .out
        clc
        pop     bx
        ret
.out:   stc
        pop     bx
        ret

; Takes the next key into AX, dumping the screen first unless it is for the
; command processor. Carry when the script is used up.
take:   push    bx
        mov     bx, [cs:next]
        cmp     bx, [cs:last]
        jae     .out
        mov     word [cs:polls], 0
        test    word [cs:bx+2], 1
        jnz     .key
        call    dump
        test    word [cs:bx+2], 2
        jz      .key
        call    traps
.key:   mov     ax, [cs:bx]
        add     word [cs:next], 4
        mov     bx, [cs:next]
        cmp     bx, [cs:last]
        jae     .served
        test    word [cs:bx+2], 4
        jz      .served
        mov     byte [cs:armed], 1
        add     word [cs:next], 4
.served:
        clc
        pop     bx
        ret
.out:   stc
        pop     bx
        ret

; Writes the screen memory of the current page to the next C:\Snnn.SCR.
dump:   pusha
        push    ds
        push    es
        push    cs
        pop     ds
        inc     word [dumps]
        mov     ax, [dumps]
        mov     bx, dname + 4
        mov     cl, 100
        div     cl                      ; al hundreds, ah the rest
        add     al, '0'
        mov     [bx], al
        mov     al, ah
        xor     ah, ah
        mov     cl, 10
        div     cl
        add     ax, '00'
        mov     [bx+1], ax
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, dname
        int     21h
        jc      .done
        mov     bx, ax
        call    writeScreen
        mov     ah, 3Eh
        int     21h
        push    cs
        pop     ds
        mov     ah, 0Fh
        int     10h
        mov     [video + 4], ax
        mov     al, bh
        xor     ah, ah
        mov     [video + 6], ax
        mov     ah, 03h
        int     10h
        mov     [video], dx
        mov     [video + 2], cx
        mov     dword [dname + 8], 'CUR'
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, dname
        int     21h
        jc      .named
        mov     bx, ax
        mov     ah, 40h
        mov     cx, 8
        mov     dx, video
        int     21h
        mov     ah, 3Eh
        int     21h
.named: mov     dword [dname + 8], 'SCR'
.done:  pop     es
        pop     ds
        popa
        ret

; Ctrl+Break and a critical error, as described at the top.
traps:  pusha
        push    ds
        push    es
        int     1Bh
        int     23h
        mov     ax, 3900h               ; a write on a disk; drive A:
        mov     di, 2                   ; drive not ready
        int     24h
        push    cs
        pop     ds
        mov     [answer], al
        mov     dx, tname
        mov     si, answer
        mov     cx, 1
        call    append
        pop     es
        pop     ds
        popa
        ret

; Appends CX bytes at DS:SI to the file named at DS:DX, made when missing.
; The count waits in DI, which DOS keeps.
append: mov     di, cx
        mov     ax, 3D01h               ; open for writing, else create
        int     21h
        jnc     .opened
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      .done
.opened:
        mov     bx, ax
        mov     ax, 4202h
        xor     cx, cx
        xor     dx, dx
        int     21h
        mov     ah, 40h
        mov     cx, di
        mov     dx, si
        int     21h
        mov     ah, 3Eh
        int     21h
.done:  ret

%include "screen.inc"

; Int 21h: functions 3Ch and 5701h are noted, a block read may take a
; dump, everything goes to DOS.
hook21: cmp     byte [cs:busy], 0
        jne     .dos
        cmp     ah, 3Ch
        je      .create
        cmp     ax, 5701h
        je      .stamp
        cmp     ah, 3Fh
        je      .read
.dos:   jmp     far [cs:old21]

.read:  cmp     cx, 16384
        jne     .dos
        cmp     byte [cs:armed], 0
        je      .dos
        mov     byte [cs:armed], 0
        mov     byte [cs:busy], 1
        call    dump
        mov     byte [cs:busy], 0
        jmp     .dos

.create:
        pushf
        call    far [cs:old21]
        jc      .back
        cmp     ax, 20
        jae     .back
        pusha
        push    es
        push    cs
        pop     es
        mov     di, ax
        shl     di, 4
        add     di, names
        mov     si, dx
        mov     cx, 15
.copy:  lodsb
        stosb
        or      al, al
        loopnz  .copy
        xor     al, al
        stosb
        pop     es
        popa
.back:  retf    2                       ; DOS's flags, CF with them

.stamp: pusha
        push    ds
        push    es
        mov     byte [cs:busy], 1
        push    cs
        pop     es
        mov     di, stamp
        cmp     bx, 20
        jae     .noname
        push    cx
        push    cs
        pop     ds
        mov     si, bx
        shl     si, 4
        add     si, names
        mov     cx, 8
        rep     movsw
        pop     cx
        jmp     .words
.noname:
        push    cx
        mov     cx, 8
        xor     ax, ax
        rep     stosw
        pop     cx
.words: mov     [es:di], cx
        mov     [es:di+2], dx
        push    cs
        pop     ds
        mov     dx, sname
        mov     si, stamp
        mov     cx, 20
        call    append
        mov     byte [cs:busy], 0
        pop     es
        pop     ds
        popa
        jmp     .dos

keys:   times MaxKeys * 4 db 0
resident_end:

; ---- installation (not kept) ----------------------------------------------

install:
        call    tailName
        mov     ax, 3D00h
        int     21h
        jc      fail
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, MaxKeys * 4
        mov     dx, keys
        int     21h
        jc      fail
        and     ax, ~3
        add     ax, keys
        mov     [last], ax
        mov     ah, 3Eh
        int     21h
        mov     ax, 3516h
        int     21h
        mov     [old16], bx
        mov     [old16+2], es
        mov     ax, 2516h
        mov     dx, hook
        int     21h
        mov     ax, 3521h
        int     21h
        mov     [old21], bx
        mov     [old21+2], es
        mov     ax, 2521h
        mov     dx, hook21
        int     21h
        mov     dx, (resident_end - start + 100h + 15) / 16
        mov     ax, 3100h
        int     21h

fail:   mov     dx, nofile
        mov     ah, 9
        int     21h
        mov     ax, 4C01h
        int     21h

%include "tail.inc"

nofile  db      'FEED: cannot read the key script', 13, 10, '$'
