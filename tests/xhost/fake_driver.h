// What the loader tests' stand-in driver saw of the host library.
#pragma once

#include <cstdint>

struct FakeDriverLog {
    char calls[512];  // "register;createScreen;..." in call order
    int numConfigs;
    unsigned configVisualIds[16];
    unsigned contextVisualId;
    void* contextShared;
    unsigned boundVisualId;  // byte 28 of the GLX context at bind
    void* boundPrivate;      // byte 1304 of the GLX context at bind
    unsigned long boundDrawable;
    unsigned long refuseDrawable;  // bind fails for this drawable
    int clears;
    unsigned char addKnown, addWrongOffset;
    int pbufferScreen;
    unsigned pbufferVisualId;
    int pbufferAttribs[16];
};

// Exported by the stand-in driver; found once the host has loaded it.
using FakeDriverLogFn = FakeDriverLog* (*)(void);
