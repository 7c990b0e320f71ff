#pragma once

#include <QString>

// Where the tests find the files of this source tree and the programs its build made.
//
// The folders of this clone are compiled into TreePaths.cpp alone. A test that spelt one
// out itself (a compile definition, QFINDTESTDATA) would read differently in every clone,
// and ccache could reuse none of its unity batch from a build in another folder.
namespace TreePaths {

// A file below the source root, named by its path from there ("tests/support/fake-adb").
QString source(const QString &pathBelowRoot);
// The built program (KavriWorkspaceApp).
QString appProgram();
// The small program the tests start as a child (tests/support/child).
QString testChild();

} // namespace TreePaths
