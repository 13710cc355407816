// Prints GetAppDir() and GetSystemDir(), one per line, for the folder tests.
#include <cstdio>

#include "tools/common/MarlFileUtils.h"

int main() {
    std::printf("%s\n%s\n", tools::GetAppDir().toUtf8().constData(),
                tools::GetSystemDir().toUtf8().constData());
    return 0;
}
