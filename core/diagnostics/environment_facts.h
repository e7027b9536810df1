#pragma once
// Facts about the program and the machine, each formed in one place: the session log's start lines
// and the support report (environment.json, installed_packages.txt) show the same texts.

#include <QString>
#include <QStringList>

namespace vorlenta {

// The run-time the program executes on and how it was built: the Qt version in use, the Qt it was
// built against, the compiler and the language level, and Qt's own build.
QString runtime_version_text();

// The full path of the running program.
QString executable_path();

// The operating system as it reports itself (see platform/system_info.h).
struct OsFacts {
    QString system;     // "Windows", "Linux"
    QString release;    // Windows: "10", "11"; elsewhere the kernel release
    QString version;    // Windows: "10.0.22631"; elsewhere the kernel's build text
    QString machine;    // "AMD64", "x86_64"
    QString processor;  // the processor's own description
    QString platform;   // one line: system, release, version
};
OsFacts os_facts();

// A library the program is linked with. Each module that uses a library registers it beside the
// code that uses it, with a static object of this type, so the list holds exactly what the program
// links (a module that is not linked in registers nothing):
//     const LinkedLibrary zlib_library("zlib", [] { return QString::fromLatin1(zlibVersion()); });
class LinkedLibrary {
public:
    using VersionFunction = QString (*)();
    LinkedLibrary(const char* name, VersionFunction version);
};

// "name==version" for every library the program is linked with (Qt, ICU, zlib, the JSON library,
// the cryptography library, and whatever else the linked modules registered), sorted by their
// lower-cased text.
QStringList linked_library_lines();

}  // namespace vorlenta
