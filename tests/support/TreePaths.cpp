#include "support/TreePaths.h"

// The definitions come from tests/support/CMakeLists.txt, for this file only.

QString TreePaths::source(const QString &pathBelowRoot)
{
    return QStringLiteral(QUILLMOR_SOURCE_ROOT "/") + pathBelowRoot;
}

QString TreePaths::appProgram()
{
    return QStringLiteral(QUILLMOR_APP_PROGRAM);
}

QString TreePaths::testChild()
{
    return QStringLiteral(QUILLMOR_TEST_CHILD);
}
