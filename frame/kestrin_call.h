// The calling convention of everything that crosses the module/host boundary.
//
// On 32-bit Windows the panel system calls gauges, and gauges call the panel,
// with the Windows API convention (the callee pops its arguments). Getting this
// wrong corrupts the stack on the first callback, so module and workbench both
// name it through this one macro. On x86_64 there is only one convention.
#pragma once

#if defined(_WIN32) && defined(__i386__)
#define KESTRIN_CALL __stdcall
#else
#define KESTRIN_CALL
#endif
