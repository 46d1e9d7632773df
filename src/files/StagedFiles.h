#pragma once
// A set of files written whole: each is written under a temporary name in its target folder and
// the set is put in place in one step once every file is complete. Until then the folder's
// earlier files stay as they are; a set that fails or is dropped removes its temporaries.
//
// Every name a set uses carries its own tag (the process id and a random part), so that a set's
// files are told from another's. The set makes each temporary itself, exclusively and never
// through a link, and commits only the files it made. Before the first earlier file is moved, a
// commit record naming the whole set is written to the disk; once every new file is in place the
// record is marked done. A process that ends in the middle of the commit leaves the record, and
// the next run in the folder (holding the run lock, so that every other set there is proven
// dead) finishes or rolls back that set (Recover).

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// What a recovery may act on in a folder: the names the sets of its runs put in place.
struct RecoveryNames {
    std::vector<std::string> patterns;  // '?' and '*' wildcards; a record's every name matches one
    std::vector<std::string> files;     // or is one of these, as they stand
    std::string project;                // a file name in the folder that is never acted on
};

// Whether a file of owner uid is this user's: the only files Sorvi replaces, removes or reads
// back from a folder.
bool OwnUser(uid_t uid);
// "user <name> (uid <n>)", or "the user of uid <n>" when it has no name.
std::string OwnerName(uid_t uid);
// The owner (OwnerName) of the file under path, a link itself and not what it points to, when
// it is another user's; "" when it is this user's or there is none.
std::string ForeignOwner(const std::string& path);

class StagedFiles {
public:
    // A folder "" is the working directory.
    explicit StagedFiles(std::string folder);
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Where the file `name` of the folder is written until the set is committed. The set makes
    // the temporary here (empty) when it is first asked for, and commits it with the set; one
    // that cannot be made fails the set. A whole name too long to take the prefix gets a short
    // temporary of its own.
    std::string Path(const std::string& name);
    // The start of the temporaries' paths of names that start with `name` ("RAYS" for
    // "RAYS-S001-R001.txt"); makes nothing. Each whole name is still asked for by Path.
    std::string Prefix(const std::string& name) const;
    // The folder's path for `name`, where the file lies once committed.
    std::string Target(const std::string& name) const;

    // A file of the set could not be written; the first failure is kept. Safe from any thread.
    void Fail(const std::string& path, const std::string& why);
    bool Failed() const;
    // "Cannot write <file>: <why>" of the first failure, naming the file the set was to put in place.
    std::string Failure() const;

    // The folder's names matching one of `stale` that are no regular file (folders, links,
    // FIFOs): a commit would refuse them. "" when there is none, else a message naming them.
    std::string OddStale(const std::vector<std::string>& stale) const;

    // Puts every file of the set in place, replacing the earlier ones, then removes the folder's
    // files that match one of `stale` ('?' and '*' wildcards) and that the set did not write,
    // never `keep`. A folder, link or other odd file under a name the set writes or removes, or
    // another file than the set made under a temporary's name, is refused before anything
    // changes. False when a file was not written or cannot be put in place: the earlier files go
    // back (EarlierKept) and the temporaries are gone (Failure says why).
    bool Commit(const std::vector<std::string>& stale = {}, const std::string& keep = "");
    // After a failed commit: whether every earlier file is back as it was. When not, Lost() says
    // for each file where its earlier content is; the next Recover of the folder puts it back.
    bool EarlierKept() const { return lost_.empty(); }
    const std::string& Lost() const { return lost_; }
    // After a commit: "Cannot delete <file>: <why>\n" for each earlier file of this user left
    // beside the set (or changed while the set removed it);
    // when the record could not be marked done, that, and the earlier files it set aside, which
    // stay (with the earlier run's other files) for the next Recover.
    const std::string& Left() const { return left_; }
    // After a commit: another user's files of the earlier run, which stay (they are never
    // removed), named with their owner; a warning, the set is whole.
    const std::string& Warning() const { return warned_; }
    // Removes the temporaries; the folder keeps its earlier files. Temporaries that cannot be
    // removed are named with the folder: in Failure() of a set that failed, else shown.
    void Discard();

    // What ended processes left in folder, to be called by the holder of its run lock. A set
    // whose commit had begun is finished when every file of its record is accounted for and its
    // new files are there, otherwise rolled back; other sets' temporaries go. Only names a set of
    // Sorvi writes are acted on, and of those only the ones `names` allows: a record naming
    // anything else, or one that cannot be read or decoded while earlier files it set aside are
    // there, is refused and nothing is done. So is any record, temporary or file set aside of
    // another user (named with its owner), and a file set aside that is no regular file of one
    // link; a temporary is moved in only when it is such a file of this user's. A record is
    // decided on the file opened and read, and every rename or removal acts on a name only while
    // it holds the file looked at: one that changed or vanished meanwhile is refused and named.
    // Another user's files of the earlier run stay and are named. `said` tells what was done, or
    // why the folder is refused and what the user can do.
    enum class Recovery { Done, NotWhole, Refused };
    static Recovery Recover(const std::string& folder, const RecoveryNames& names, std::string& said);

    // Wildcard match: '?' one character, '*' any run of characters.
    static bool Matches(const std::string& pattern, const std::string& name);

    // The record's first line: records of another format are refused, never read as absent.
    static constexpr const char* kRecordHead = "SORVI-COMMIT 1\n";

private:
    // A file the set made: its temporary's name in the folder, its target's, and which file it is.
    struct Made {
        std::string temp;
        std::string target;
        std::uint64_t dev = 0, ino = 0;
    };
    std::string folder_;
    std::string tag_;
    int dir_ = -1;  // the folder, every name of the set relative to it
    std::size_t nameMax_;
    std::uint64_t keeper_ = 0;
    mutable std::mutex mutex_;
    std::vector<Made> made_;
    std::unordered_map<std::string, std::size_t> byTarget_;  // target -> its file in made_
    std::string failure_;
    std::string lost_;
    std::string left_;
    std::string warned_;
    bool done_ = false;

    bool Owns(const std::string& path) const;
    std::string Shown(const std::string& path) const;
};
