/* The DOS program: one flat segment from offset 0, the entry stub first.
   The load image (code and data) is what the MZ file holds; bss and the
   stack follow it in memory only. The stack's size comes from the build
   (--defsym=__stack_size=...). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  . = 0;
  .text : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) : ALIGN(4) { __bss_start = .; *(.bss .bss.* COMMON) __bss_end = .; }
  .stack (NOLOAD) : ALIGN(16) { __stack_bottom = .; . += __stack_size; __stack_top = .; }
  __near_end = .;
  __near_paras = (__near_end + 15) / 16;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.init_array*) *(.ctors*) }
}
ASSERT(__near_end <= 0xFFF0, "the near segment (image, bss and stack) does not fit 64 KB")
