/* The vector table: the initial stack pointer, then the reset handler,
   which is the C library's start-up code (it sets up semihosting, clears
   .bss and calls main). */
extern void _start(void);
extern char __stack[];

__attribute__((section(".vectors"), used)) static void (*const vectors[2])(void) = {
    (void (*)(void))__stack,
    _start,
};
