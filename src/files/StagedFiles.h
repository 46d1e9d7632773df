#pragma once
// A set of files written whole: each is written under a temporary name in its target folder and
// the set is put in place in one step once every file is complete. Until then the folder's
// earlier files stay as they are; a set that fails or is dropped removes its temporaries.
//
// Every name a set uses carries its own tag (the process id and a random part), so that a set's
// files are told from another's. Before the first earlier file is moved, a commit record naming
// the whole set is written to the disk: a process that ends in the middle of the commit leaves
// the record, and the next run in the folder (holding the run lock, so that every other set
// there is proven dead) finishes or rolls back that set (Recover).

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class StagedFiles {
public:
    // A folder "" is the working directory.
    explicit StagedFiles(std::string folder);
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // Where the file `name` of the folder is written until the set is committed. A name that is
    // only the start of a file name ("RAYS" for "RAYS-S001-R001.txt") gives the start of its path.
    // A whole name too long to take the prefix gets a short temporary of its own.
    std::string Path(const std::string& name) const;
    // The folder's path for `name`, where the file lies once committed.
    std::string Target(const std::string& name) const;

    // A file of the set could not be written; the first failure is kept. Safe from any thread.
    void Fail(const std::string& path, const std::string& why);
    bool Failed() const;
    // "Cannot write <file>: <why>" of the first failure, naming the file the set was to put in place.
    std::string Failure() const;

    // Puts every file of the set in place, replacing the earlier ones, then removes the folder's
    // files that match one of `stale` ('?' and '*' wildcards) and that the set did not write,
    // never `keep`. A folder, link or other odd file under a name the set writes or removes is
    // refused before anything changes. False when a file was not written or cannot be put in
    // place: the earlier files go back (EarlierKept) and the temporaries are gone (Failure says why).
    bool Commit(const std::vector<std::string>& stale = {}, const std::string& keep = "");
    // After a failed commit: whether every earlier file is back as it was. When not, Lost() says
    // for each file where its earlier content is; the next Recover of the folder puts it back.
    bool EarlierKept() const { return lost_.empty(); }
    const std::string& Lost() const { return lost_; }
    // After a commit: "Cannot delete <file>: <why>\n" for each earlier file left beside the set.
    const std::string& Left() const { return left_; }
    // Removes the temporaries; the folder keeps its earlier files.
    void Discard();

    // Keeps a failure on a path of a live set; false when no set owns the path.
    static bool Note(const std::string& path, const std::string& why);

    // For the file layer: whether path is a temporary of a live set, and whether the set made it.
    enum class Staged { No, Fresh, Made };
    static Staged Lookup(const std::string& path);
    static void Made(const std::string& path);
    // A temporary the set removed itself (a scratch file): it may be made again.
    static void Forget(const std::string& path);

    // What ended processes left in folder, to be called by the holder of its run lock: a set
    // whose commit had begun is finished when all its new files are there, otherwise rolled
    // back; other sets' temporaries go. `said` tells what was done; false when an earlier file
    // could not be put back (said names it and where its content is).
    static bool Recover(const std::string& folder, std::string& said);

    // Removes the regular files of folder matching pattern, except `keep` and the names in
    // `spare`; reports (prints) what cannot be removed.
    static void RemoveMatching(const std::string& folder, const std::string& pattern, const std::string& keep,
                               const std::vector<std::string>& spare = {});
    // Wildcard match: '?' one character, '*' any run of characters.
    static bool Matches(const std::string& pattern, const std::string& name);

private:
    std::string folder_;
    std::string tag_;
    std::string prefix_;      // folder joined with the temporaries' name prefix
    std::string longPrefix_;  // the same for whole names too long for prefix_
    std::size_t nameMax_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::string> long_;  // temporary's name -> target's name
    std::set<std::string> made_;                       // temporaries created by the set
    // Runs f on the made temporaries of the live set that owns path, under its lock; false when no
    // set owns it.
    static bool WithOwner(const std::string& path, const std::function<void(std::set<std::string>&)>& f);
    std::string failure_;
    std::string lost_;
    std::string left_;
    bool done_ = false;

    std::string Shown(const std::string& path) const;
};
