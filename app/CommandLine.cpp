#include "app/CommandLine.h"

#include <cstdio>
#include <string_view>

int AnswerInfoOption(int argc, const char* const* argv, const char* version)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--version") {
            std::printf("Velmorin %s\n", version);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs("Usage: velmorin [--help | --version]\n"
                       "\n"
                       "Velmorin turns lists of RTF documents into PDF files, in batches: LibreOffice prints each\n"
                       "document to the companion printer \"Tamberlyn PDF Writer\", which writes the PDF.\n"
                       "\n"
                       "The window program takes no arguments: start it without any and add the documents in its\n"
                       "window (file dialog, a whole folder, drag and drop, or the sample documents).\n"
                       "\n"
                       "  -h, --help     show this text and exit\n"
                       "      --version  show the version number and exit\n",
                       stdout);
            return 0;
        }
    }
    return -1;
}
