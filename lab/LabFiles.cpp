// The lab's files through the platform's output-file service.
#include "lab/LabFiles.h"

#include "platform/outputfile/OutputFile.h"

namespace lab {

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error) {
    platform::OutputFileOpening opening = platform::OutputFile::Open(path);
    if (!opening.File) {
        error = opening.Error;
        return false;
    }
    platform::OutputFile& file = *opening.File;
    // The short-circuit skips Commit after a failed Write, so partly written bytes never replace
    // the file already there. Either failure leaves its reason in file.Error().
    if (!file.Write(bytes) || !file.Commit()) {
        error = file.Error();
        return false;
    }
    return true;
}

}  // namespace lab
