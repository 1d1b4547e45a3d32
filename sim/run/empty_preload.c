/* What a 64-bit process preloads where an i386 process preloads the
   simulated kernel module: nothing.  korvex-run names both through the
   directory ld.so expands $LIB to, so a 64-bit program (a shell, an X
   client) started on the platform loads this and says nothing about the
   other's ELF class. */
