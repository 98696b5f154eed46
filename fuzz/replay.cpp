/* Replays saved inputs through a fuzz target's entry point, without the
 * fuzzing engine: every file named, and every file of every directory
 * named (names starting with '.' skipped), in name order. A fault aborts
 * the run as it would the fuzzer; a name that does not exist fails it. */
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static int read_whole(const std::string &path, std::string *out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    char buf[65536];
    size_t got;
    out->clear();
    while ((got = fread(buf, 1, sizeof buf, f)) > 0)
        out->append(buf, got);
    fclose(f);
    return 1;
}

/* The files to replay under path: itself, or its directory's files. */
static int collect(const std::string &path, std::vector<std::string> *files)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return 0;
    if (!S_ISDIR(st.st_mode)) {
        files->push_back(path);
        return 1;
    }
    DIR *d = opendir(path.c_str());
    if (!d)
        return 0;
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::string full = path + "/" + e->d_name;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(full);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    files->insert(files->end(), names.begin(), names.end());
    return 1;
}

int main(int argc, char **argv)
{
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        if (!collect(argv[i], &files)) {
            fprintf(stderr, "%s: no such file or directory\n", argv[i]);
            return 1;
        }
    }
    /* All read first: a target may change the current directory. */
    std::vector<std::string> inputs(files.size());
    for (size_t i = 0; i < files.size(); i++) {
        if (!read_whole(files[i], &inputs[i])) {
            fprintf(stderr, "%s: cannot read\n", files[i].c_str());
            return 1;
        }
    }
    for (size_t i = 0; i < files.size(); i++) {
        printf("%s\n", files[i].c_str());
        fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(inputs[i].data()), inputs[i].size());
    }
    printf("replayed %zu inputs\n", files.size());
    return 0;
}
