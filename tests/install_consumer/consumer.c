/* Loads the installed plug-in and prints its name. */
#include <dlfcn.h>
#include <stdio.h>

#include "ai_interface.h"

int main(void) {
    void* library = dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "consumer: cannot load %s: %s\n", PLUGIN_PATH, dlerror());
        return 1;
    }
    AiGetNameFn getName = (AiGetNameFn)dlsym(library, "Get_AI_Name");
    if (getName == NULL) {
        fprintf(stderr, "consumer: %s lacks Get_AI_Name\n", PLUGIN_PATH);
        dlclose(library);
        return 1;
    }
    /* The string is printed while the library is still loaded, since a name held in the plug-in's
       own data would no longer be mapped once dlclose unloads it. */
    printf("%s\n", getName());
    dlclose(library);
    return 0;
}
