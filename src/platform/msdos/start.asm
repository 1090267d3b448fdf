; The DOS program's entry and its few routines that need the machine itself.
;
; The image is one segment: code, data, bss and stack at offsets from 0, with
; CS = DS = ES = SS for the whole run (the C++ code is compiled for 32-bit
; operands in 16-bit real mode and calls with 32-bit return addresses). The
; 64 KB after it are the far segment, in FS. Ctrl+Break and critical errors
; are caught here, so that DOS never ends the run or writes on the screen.

        bits    16
        cpu     8086

        extern  _Z4mainv                ; int main(): freestanding, so mangled
        extern  __bss_start, __bss_end, __stack_bottom, __stack_top, __near_paras
%ifdef STACK_REPORT
        extern  qn_answer_places
%endif

        global  _start, qn_psp, qn_near_segment, qn_far_segment, qn_video_segment
        global  Int21, CopyFromSegment, CopyToSegment, ExecProgram
        global  memcpy, memmove, memset, memcmp, strlen, strnlen

StackFill       equ     0A55Ah          ; what an unused stack word holds
AnswerFill      equ     0A5h            ; what an unused byte of a DOS answer holds
FarParagraphs   equ     1000h           ; the far segment: 64 KB

        section .text.start progbits alloc exec

; ---- start ------------------------------------------------------------------

_start:
        ; An 8086 keeps flag bits 12 to 15 set, an 80286 in real mode keeps
        ; them clear; only a 386 or later lets them change.
        pushf
        pop     ax
        and     ax, 0FFFh
        push    ax
        popf
        pushf
        pop     ax
        and     ax, 0F000h
        cmp     ax, 0F000h
        je      .old
        mov     ax, 7000h
        push    ax
        popf
        pushf
        pop     ax
        test    ax, 7000h
        jnz     .new
.old:   mov     dx, OldCpu
.refuse:
        push    cs
        pop     ds
        mov     ah, 09h
        int     21h
        mov     ax, 4CC8h
        int     21h

        cpu     386
        ; DOS 3.1 or later: the Fail answer to a critical error and the
        ; qualified own path need it. Nothing has been opened yet.
.new:   mov     ah, 30h
        int     21h
        xchg    al, ah                  ; major, minor (3.10 is 3, 10)
        mov     dx, OldDos
        cmp     ax, 030Ah
        jb      .refuse
        mov     ax, cs
        mov     [cs:qn_psp], es
        mov     ds, ax
        mov     es, ax
        cli
        mov     ss, ax
        mov     esp, __stack_top
        sti
        mov     [qn_near_segment], ax
        cld
        xor     eax, eax                ; bss starts zeroed
        mov     di, __bss_start
        mov     cx, __bss_end
        sub     cx, di
        rep     stosb
        mov     ax, StackFill           ; the probe's fill, below the live stack
        mov     di, __stack_bottom
        mov     cx, __stack_top - 64
        sub     cx, di
        shr     cx, 1
        rep     stosw
%ifdef STACK_REPORT
        mov     si, qn_answer_places    ; each DOS answer's buffer and guard
.fill:  mov     di, [si]
        test    di, di
        jz      .filled
        mov     cx, [si + 6]
        mov     al, AnswerFill
        rep     stosb
        add     si, 8
        jmp     .fill
.filled:
%endif

        ; Our block: the PSP, this segment and the far one (DOS gave us all
        ; it had; the rest goes back, for the programs run from here).
        mov     ax, cs
        add     ax, __near_paras
        mov     [qn_far_segment], ax
        mov     fs, ax
        mov     bx, __near_paras + FarParagraphs + 10h
        mov     es, [qn_psp]
        mov     ah, 4Ah
        int     21h
        push    ds
        pop     es
        jnc     .room
        mov     dx, NoRoom
        mov     ah, 09h
        int     21h
        mov     ax, 4CC8h
        int     21h

.room:  mov     ax, 3300h               ; Ctrl+C checked only on console I/O
        int     21h
        mov     [BreakWas], dl
        mov     ax, 3301h
        xor     dl, dl
        int     21h
        mov     ax, 2523h               ; DOS restores 23h and 24h at exit itself
        mov     dx, OnBreak
        int     21h
        mov     ax, 2524h
        mov     dx, OnCritical
        int     21h
        call    HookBreakKey

        and     esp, 0FFF0h
        call    dword _Z4mainv          ; exit code in AL; the parameters are the PSP's
        push    ax
        call    UnhookBreakKey
        mov     ax, 3301h
        mov     dl, [BreakWas]
        int     21h
%ifdef STACK_REPORT
        call    ReportStack
%endif
        pop     ax
        mov     ah, 4Ch
        int     21h

; Int 1Bh (the BIOS's Ctrl+Break) sets DOS's break flag; ours does not.
HookBreakKey:
        mov     ax, 351Bh
        int     21h
        mov     [Old1B], bx
        mov     [Old1B + 2], es
        push    ds
        pop     es
        mov     ax, 251Bh
        mov     dx, OnBreak
        int     21h
        ret

UnhookBreakKey:
        push    ds
        lds     dx, [Old1B]
        mov     ax, 251Bh
        int     21h
        pop     ds
        ret

; Ctrl+Break and Ctrl+C: nothing happens.
OnBreak:
        iret

; A critical error (a drive not ready, a write-protected disk): the DOS call
; fails, and its caller's failure path runs. Nothing is shown.
OnCritical:
        mov     al, 3
        iret

%ifdef STACK_REPORT
; Writes the deepest stack use and the stack's size, in bytes, as two
; decimal numbers into \QNSTACK.TXT on the current drive; on a second line,
; for each buffer a DOS service fills, how far its answers reached and the
; buffer's size (past that size lie the guard bytes).
ReportStack:
        mov     si, __stack_bottom
.scan:  cmp     word [si], StackFill
        jne     .found
        add     si, 2
        cmp     si, __stack_top
        jb      .scan
.found: mov     ax, __stack_top
        sub     ax, si
        mov     di, ReportLine
        call    Decimal
        mov     byte [di], ' '
        inc     di
        mov     ax, __stack_top
        sub     ax, __stack_bottom
        call    Decimal
        mov     word [di], 0A0Dh
        add     di, 2
        mov     bx, qn_answer_places
.answer:
        mov     si, [bx]
        test    si, si
        jz      .write
        mov     cx, [bx + 6]            ; the last byte not the fill, from the end
.reach: jcxz    .reached
        dec     cx
        push    si
        add     si, cx
        cmp     byte [si], AnswerFill
        pop     si
        je      .reach
        inc     cx
.reached:
        mov     ax, cx
        push    bx
        call    Decimal
        mov     byte [di], ' '
        inc     di
        pop     bx
        mov     ax, [bx + 4]
        push    bx
        call    Decimal
        pop     bx
        mov     byte [di], ' '
        inc     di
        add     bx, 8
        jmp     .answer
.write: mov     word [di - 1], 0A0Dh
        inc     di
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, ReportName
        int     21h
        jc      .done
        mov     bx, ax
        mov     cx, di
        mov     dx, ReportLine
        sub     cx, dx
        mov     ah, 40h
        int     21h
        mov     ah, 3Eh
        int     21h
.done:  ret

; AX as decimal digits at DI; DI moves past them.
Decimal:
        mov     bx, 10
        xor     cx, cx
.div:   xor     dx, dx
        div     bx
        push    dx
        inc     cx
        test    ax, ax
        jnz     .div
.put:   pop     ax
        add     al, '0'
        stosb
        loop    .put
        ret
%endif

; ---- routines called from C++ (32-bit arguments from [esp+4] on) ------------

        section .text

; uint16_t Int21(DosRegs* r): loads AX, BX, CX, DX, SI, DI, DS and ES from r,
; calls DOS, stores the six registers back. Returns the flags (carry: error).
Int21:
        push    ebp
        push    esi
        push    edi
        push    ebx
        mov     ebp, [esp + 20]
        push    ebp
        push    ds
        push    es
        mov     ax, [bp + 14]
        mov     es, ax
        mov     ax, [bp + 0]
        mov     bx, [bp + 2]
        mov     cx, [bp + 4]
        mov     dx, [bp + 6]
        mov     si, [bp + 8]
        mov     di, [bp + 10]
        mov     ds, [bp + 12]
        int     21h
        pop     es
        pop     ds
        pop     ebp
        mov     [bp + 0], ax
        mov     [bp + 2], bx
        mov     [bp + 4], cx
        mov     [bp + 6], dx
        mov     [bp + 8], si
        mov     [bp + 10], di
        pushf
        pop     ax
        movzx   eax, ax
        pop     ebx
        pop     edi
        pop     esi
        pop     ebp
        o32 ret

; void CopyFromSegment(void* to, uint16_t seg, uint16_t off, uint16_t n)
CopyFromSegment:
        push    esi
        push    edi
        mov     edi, [esp + 12]
        mov     si, [esp + 20]
        mov     cx, [esp + 24]
        push    ds
        mov     ds, [esp + 18]
        rep     movsb
        pop     ds
        pop     edi
        pop     esi
        o32 ret

; void CopyToSegment(uint16_t seg, uint16_t off, const void* from, uint16_t n)
CopyToSegment:
        push    esi
        push    edi
        mov     di, [esp + 16]
        mov     esi, [esp + 20]
        mov     cx, [esp + 24]
        mov     es, [esp + 12]
        rep     movsb
        push    ds
        pop     es
        pop     edi
        pop     esi
        o32 ret

; void ExecProgram(const char* path, void* block): function 4Bh. DOS 2
; keeps no register over it, the stack included.
ExecProgram:
        push    ebp
        push    esi
        push    edi
        push    ebx
        call    UnhookBreakKey
        mov     edx, [esp + 20]
        mov     ebx, [esp + 24]
        mov     [cs:SavedSp], esp
        mov     ax, 4B00h
        int     21h
        mov     ax, cs
        cli
        mov     ss, ax
        mov     esp, [cs:SavedSp]
        sti
        mov     ds, ax
        mov     es, ax
        mov     fs, [qn_far_segment]
        mov     gs, [qn_video_segment]
        cld
        call    HookBreakKey
        pop     ebx
        pop     edi
        pop     esi
        pop     ebp
        o32 ret

%include "libc.asm"            ; the C library's few routines the compiler calls

; ---- data -------------------------------------------------------------------

        section .data

qn_psp          dw      0
qn_near_segment dw      0
qn_far_segment  dw      0
qn_video_segment dw     0B7FFh          ; GS: the video memory from offset 16
Old1B           dd      0
SavedSp         dd      0
BreakWas        db      0
OldCpu          db      'This installer needs an 80386 or later.', 13, 10, '$'
NoRoom          db      'Not enough memory for the installer.', 13, 10, '$'
OldDos          db      'This installer needs DOS 3.1 or later.', 13, 10, '$'
%ifdef STACK_REPORT
ReportName      db      '\QNSTACK.TXT', 0
ReportLine      times 64 db 0
%endif
