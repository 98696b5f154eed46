/* od_sys: what the door information files' fields share: file names in
 * the information directory, the name rule and the cleaning of texts read
 * from a board's file, decimal numbers, and numbers in members of 1, 2 or
 * 4 bytes. */
#include "kit/od_dropfile.h"

#include <limits.h>
#include <string.h>

#include "platform/dos.h"

char *od_kit_internal::makepath(const char *dir, const char *name)
{
    static char path[PATH_MAX + NAME_MAX + 2];
    dos_join(path, sizeof path, dir, name);
    return path;
}

void od_kit_internal::toname(char *name)
{
    size_t n = strlen(name);
    if (n > 0 && name[n - 1] == '\n')
        name[--n] = '\0';
    if (n > 0 && name[n - 1] == '\r')
        name[--n] = '\0';
    int word_start = 1;
    for (char *p = name; *p; p++) {
        if (*p >= 'A' && *p <= 'Z')
            *p = (char)(*p - 'A' + 'a');
        if (word_start && *p >= 'a' && *p <= 'z')
            *p = (char)(*p - 'a' + 'A');
        word_start = *p == ' ';
    }
}

/* A name goes into the poll as a voter and onto every later caller's
 * screen, so a byte a terminal would act on never stays in it. */
int od_kit_internal::clean_text(char *text)
{
    int changed = 0;
    for (char *p = text; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if (c < 0x20 || c == 0x7F) {
            *p = '?';
            changed = 1;
        }
    }
    return changed;
}

int od_kit_internal::clean_name(char *name)
{
    int changed = clean_text(name);
    size_t n = strlen(name);
    while (n > 0 && name[n - 1] == ' ') {
        name[--n] = '\0';
        changed = 1;
    }
    return changed;
}

int od_kit_internal::name_is_blank(const char *name, size_t room)
{
    for (size_t i = 0; i < room && name[i]; i++)
        if (name[i] != ' ')
            return 0;
    return 1;
}

/* --- Decimal numbers --- */

/* Past any member's range, so that a saturated value never fits one. */
static const int64_t EXACT_LIMIT = (int64_t)1 << 40;

int od_kit_internal::parse_decimal(const char *s, uint32_t *low, int64_t *exact)
{
    while (*s == ' ' || *s == '\t' || *s == '\v' || *s == '\f' || *s == '\r')
        s++;
    int negative = 0;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    if (*s < '0' || *s > '9')
        return 0;
    uint32_t v = 0;
    int64_t e = 0;
    while (*s >= '0' && *s <= '9') {
        int digit = *s++ - '0';
        v = v * 10u + (uint32_t)digit;
        if (e < EXACT_LIMIT)
            e = e * 10 + digit;
    }
    *low = negative ? 0u - v : v;
    if (exact)
        *exact = negative ? -e : e;
    return 1;
}

uint16_t od_kit_internal::speed_in_range(int64_t speed)
{
    if (speed == 0)
        return 0;
    if (speed < 0 || speed > 65535)
        return 65535;
    return (uint16_t)speed;
}

/* --- Numbers in members of 1, 2 or 4 bytes --- */

void od_kit_internal::store_int(void *member, int size, uint32_t value)
{
    if (size == 1) {
        unsigned char b = (unsigned char)value;
        memcpy(member, &b, 1);
    } else if (size == 2) {
        uint16_t w = (uint16_t)value;
        memcpy(member, &w, 2);
    } else {
        memcpy(member, &value, 4);
    }
}

uint32_t od_kit_internal::load_int(const void *member, int size)
{
    if (size == 1) {
        unsigned char b;
        memcpy(&b, member, 1);
        return b;
    }
    if (size == 2) {
        uint16_t w;
        memcpy(&w, member, 2);
        return w;
    }
    uint32_t d;
    memcpy(&d, member, 4);
    return d;
}
