#include "app/KavriWorkspaceApp.h"

int main(int argc, char *argv[])
{
    return KavriWorkspaceApp::main(argc, argv);
}
