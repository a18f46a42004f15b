#include "pictrail_program.h"

#include "cmdline/program.h"

int main(int argc, char **argv)
{
    // Help and version need no screen: they are answered before any window starts.
    CLI::App commandLine("The desktop program: reads the GPS data logger's tracks into a project, matches photos "
                         "to them by their capture times and writes the positions into the photo files.",
                         "pictrail");
    pictrail::cmdline::SetUpProgram(commandLine);
    std::string archive;
    commandLine.add_option("ARCHIVE", archive, "a project archive (.zvm) to import and open at the start");
    // Qt's own options (-platform offscreen, -style fusion, ...) go on to Qt.
    commandLine.allow_extras();
    commandLine.footer("Qt's own options, such as -platform offscreen or -style fusion, are passed on to Qt.");
    if (const std::optional<int> code = pictrail::cmdline::Parse(commandLine, argc, argv))
        return *code;
    for (const std::string &extra : commandLine.remaining()) {
        if (extra.starts_with("--") || !extra.starts_with("-"))
            return pictrail::cmdline::Refuse("pictrail", pictrail::cmdline::UnexpectedWord(extra));
    }
    return pictrail::RunPictrail(argc, argv);
}
