// The adapter-level image and texture transfers: image writes and reads, and
// texture loads and reads, through the command queue or by DMA.  The
// configuration record chooses one of each pair by transfer size and keeps
// its address.
#pragma once

struct GLContext;

// One signature for all: the configuration only stores and compares their
// addresses.
using TransferMethod = int (*)(GLContext* gc, void* request);
int ZarnUQWriteImage(GLContext* gc, void* request);
int ZarnDMAWriteImage(GLContext* gc, void* request);
int ZarnDMAReadImage(GLContext* gc, void* request);
int ZarnUQLoadTexture(GLContext* gc, void* request);
int ZarnDMALoadTexture(GLContext* gc, void* request);
int ZarnDMAReadTexture(GLContext* gc, void* request);
