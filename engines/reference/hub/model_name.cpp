/*
 * Splits a text at its first "@" and checks the two halves apart. Each checker answers with a
 * sentence on what is wrong, or an empty string when nothing is, and parseModelName throws the
 * first such sentence as a BadModelName. The checks matter because both halves become paths in a
 * cache: the repository a folder's name, the revision a path below refs/. ModelName's own methods
 * check nothing, so they count on values that came through the parser.
 */
#include <vokt/reference/hub/model_name.h>

namespace vokt::reference::hub {
namespace {

// Both limits count bytes, and the messages below spell the numbers out, so a change here needs
// one there.
constexpr std::size_t kMaxRepoLength = 96;
constexpr std::size_t kMaxRevisionLength = 255;

// ASCII only, whatever the locale.
bool wordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// One part of a repository name: letters, digits, "_", "-" and ".", starting
// and ending with a letter, digit or "_".
bool validPart(const std::string& part) {
    // The empty test must come first, as front() and back() need a character. It also refuses
    // "org/" and "/name", whose split leaves one part empty.
    if (part.empty() || !wordCharacter(part.front()) || !wordCharacter(part.back())) return false;
    for (const char c : part)
        if (!wordCharacter(c) && c != '-' && c != '.') return false;
    return true;
}

std::string repoProblem(const std::string& repo) {
    if (repo.empty()) return "the name is empty";
    if (repo.size() > kMaxRepoLength) return "the name is longer than 96 characters";
    // "--" divides the parts of a cache folder's name, so no name holds it.
    if (repo.find("--") != std::string::npos || repo.find("..") != std::string::npos)
        return "a name holds neither \"--\" nor \"..\"";
    const std::size_t slash = repo.find('/');
    if (slash != std::string::npos && repo.find('/', slash + 1) != std::string::npos)
        return "a name has at most one \"/\", between the organisation and the model";
    if (slash == std::string::npos ? !validPart(repo)
                                   : !validPart(repo.substr(0, slash)) || !validPart(repo.substr(slash + 1)))
        return "a name is made of letters, digits, \"_\", \"-\" and \".\", each part starting and ending with a "
               "letter, digit or \"_\"";
    return {};
}

// A revision becomes a file's name below refs/, so none may climb out of it.
std::string revisionProblem(const std::string& revision) {
    if (revision.empty()) return "the revision after \"@\" is empty";
    if (revision.size() > kMaxRevisionLength) return "the revision is longer than 255 characters";
    // The cast keeps bytes above 0x7f, as in UTF-8 names, from turning negative where char is
    // signed and passing for control characters.
    for (const char c : revision)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\' || c == ' ')
            return "the revision holds a blank, a backslash or a control character";
    std::size_t start = 0;
    // Takes one segment per turn: "feature/x" gives "feature", then "x" from position 8. A
    // leading, trailing or doubled "/" shows up as an empty segment and is refused.
    while (true) {
        const std::size_t slash = revision.find('/', start);
        const std::string segment = revision.substr(start, slash == std::string::npos ? slash : slash - start);
        if (segment.empty() || segment == "." || segment == "..")
            return "each part of a revision between \"/\" is a name (not empty, \".\" or \"..\")";
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return {};
}

}  // namespace

std::string ModelName::folderName() const {
    std::string name = "models--" + repo;
    const std::size_t slash = name.find('/');
    // Replacing one slash is enough, since a parsed name holds at most one.
    if (slash != std::string::npos) name.replace(slash, 1, "--");
    return name;
}

std::string ModelName::text() const { return revision == kDefaultRevision ? repo : repo + "@" + revision; }

ModelName parseModelName(const std::string& text) {
    ModelName name;
    // Later "@" signs stay in the revision: "a@b@c" is repo "a" at revision "b@c".
    const std::size_t at = text.find('@');
    name.repo = text.substr(0, at);
    if (at != std::string::npos) name.revision = text.substr(at + 1);
    std::string problem = repoProblem(name.repo);
    // Checked only when an "@" was given, so "name@" is an error and does not fall back to main.
    if (problem.empty() && at != std::string::npos) problem = revisionProblem(name.revision);
    if (!problem.empty()) throw BadModelName(problem);
    return name;
}

bool isCommitHash(const std::string& revision) {
    // A shortened or upper-case hash fails here and so counts as a branch or tag name.
    if (revision.size() != 40) return false;
    for (const char c : revision)
        if ((c < '0' || c > '9') && (c < 'a' || c > 'f')) return false;
    return true;
}

}  // namespace vokt::reference::hub
