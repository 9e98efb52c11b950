// A file that a run writes (the report, the latex file, the JSON record, the
// HTML view), held from the start of the run to its end so that no other run
// writes it meanwhile, and so that no user's data is lost: what it held is
// replaced only once this run holds it.
//
// Every regular output is locked (flock, exclusive) as soon as it is opened,
// and never emptied while another run holds it, whatever role it has there.
// Devices and pipes (/dev/null, /dev/stdout) are neither locked nor emptied:
// they take what is written as it comes.
#pragma once

#include <string>
#include <string_view>

namespace kv17 {

// The path of the file that opening path reaches: while its last part is a
// symbolic link (dangling ones too), the link's target, read relative to the
// link's folder. The folders on the way are left as they are (looking a path
// up resolves them). A loop of links, or one that cannot be read, leaves the
// path as it stands.
std::string resolve_links(const std::string& path);

struct output_file {
  int fd = -1;               // open for writing, -1 when not held
  bool created = false;      // the file did not exist before this run
  std::string created_path;  // then the file opening it reached (links resolved)
  bool regular = false;      // a regular file, locked by this run
};

// How taking hold of an output went.
enum class output_hold { held, failed, held_by_another_run };

// Opens path for writing, creating it when missing, without emptying it,
// and locks it when it is a regular file. On failed, reason says why (the
// system's reason); on held_by_another_run the file is left as it was.
// Either way f holds nothing then.
output_hold hold_output(const std::string& path, output_file& f, std::string& reason);

// Empties a held regular file (a device or pipe is left as it is); false,
// with reason, when that failed.
bool empty_output(output_file& f, std::string& reason);

// Replaces the whole content of the held file at path by text: a regular
// file is written to a temporary file in the folder of the file path
// reaches (links resolved), which is renamed over it once complete and has
// the mode the file had (a new file: 0666 less the umask); whoever reads the
// file sees the old content or the new one, never a part. A device or pipe
// is written as it is. False, with reason, when the text could not be
// written whole: the temporary file is removed and the file left as it was.
// The file stays held until release_output.
bool replace_output(output_file& f, const std::string& path, std::string_view text,
                    std::string& reason);

// Lets go of a held file; with remove_if_created, a file this run created
// is removed (for a run that ends without writing it). Allocates nothing.
void release_output(output_file& f, bool remove_if_created);

}  // namespace kv17
