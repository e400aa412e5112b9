/* Reads the version resource of a Windows binary as Explorer does
 * (GetFileVersionInfo) and fails unless its numbers and its FileVersion and
 * ProductVersion strings are the release in ai_interface.h.
 * Usage: dll_version FILE */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "ai_interface.h"

/* Returns 1 only on an exact match; each failure prints its own message and returns 0. The value
   is not copied: it points into block, which must outlive the call. */
static int CheckString(const void* block, const char* file, const char* name) {
    char query[64];
    char* value = NULL;
    UINT length = 0;
    /* Only the string table under this one language and code page key is searched, so a string
       stored under another key counts as missing. */
    snprintf(query, sizeof query, "\\StringFileInfo\\040904B0\\%s", name);
    if (!VerQueryValueA(block, query, (void**)&value, &length) || value == NULL) {
        fprintf(stderr, "dll_version: %s: the version resource has no %s\n", file, name);
        return 0;
    }
    if (strcmp(value, AI_INTERFACE_VERSION) != 0) {
        fprintf(stderr, "dll_version: %s: %s is '%s', not '%s'\n", file, name, value,
                AI_INTERFACE_VERSION);
        return 0;
    }
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: dll_version FILE\n");
        /* Status 2 marks wrong usage, 1 a failed check. */
        return 2;
    }
    const char* file = argv[1];
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    if (size == 0) {
        fprintf(stderr, "dll_version: %s: no version resource (error %lu)\n", file,
                (unsigned long)GetLastError());
        return 1;
    }
    void* block = malloc(size);
    /* A failed malloc skips the read, and free accepts the NULL it leaves. */
    if (block == NULL || !GetFileVersionInfoA(file, 0, size, block)) {
        fprintf(stderr, "dll_version: %s: the version resource cannot be read\n", file);
        free(block);
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    /* The root query yields the binary version numbers; the length test keeps a short record from
       being read as a full structure. */
    int ok = VerQueryValueA(block, "\\", (void**)&fixed, &length) && fixed != NULL &&
             length >= sizeof *fixed;
    if (!ok) {
        fprintf(stderr, "dll_version: %s: the version resource has no fixed part\n", file);
    } else if (HIWORD(fixed->dwFileVersionMS) != AI_INTERFACE_VERSION_MAJOR ||
               LOWORD(fixed->dwFileVersionMS) != AI_INTERFACE_VERSION_MINOR) {
        /* Major sits in the high 16 bits and minor in the low, so 0x00010002 reads as 1.2. */
        fprintf(stderr, "dll_version: %s: file version %u.%u, not %d.%d\n", file,
                (unsigned)HIWORD(fixed->dwFileVersionMS), (unsigned)LOWORD(fixed->dwFileVersionMS),
                AI_INTERFACE_VERSION_MAJOR, AI_INTERFACE_VERSION_MINOR);
        ok = 0;
    }
    /* Stops at the first mismatch, so a run reports one problem at most. */
    ok =
        ok && CheckString(block, file, "FileVersion") && CheckString(block, file, "ProductVersion");
    free(block);
    if (!ok) return 1;
    printf("%s: version %s\n", file, AI_INTERFACE_VERSION);
    return 0;
}
