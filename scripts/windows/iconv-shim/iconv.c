/* See iconv.h. A converter is the source code page; 1200 stands for UTF-16LE. */
#include "iconv.h"

#include "localcharset.h"

#include <errno.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#define UTF16LE_PAGE 1200u

static int same(const char *a, const char *b) { return _stricmp(a, b) == 0; }

/* Maps an encoding name, in any letter case, to a Windows code page number. "cp1251" gives 1251
   where Windows has that page; "CP", "CP12x" and "CP0" give 0, which iconv_open takes as unknown. */
static unsigned page_of(const char *name)
{
  if (same(name, "UTF-16LE")) return UTF16LE_PAGE;
  if (same(name, "UTF-8")) return CP_UTF8;
  if (same(name, "ASCII")) return 20127u;
  if (same(name, "MacRoman")) return 10000u;
  if ((name[0] == 'C' || name[0] == 'c') && (name[1] == 'P' || name[1] == 'p') && name[2] != '\0') {
    char *end = NULL;
    unsigned long page = strtoul(name + 2, &end, 10);
    if (*end == '\0' && page > 0 && page < 65536 && IsValidCodePage((UINT)page)) return (unsigned)page;
  }
  return 0;
}

iconv_t iconv_open(const char *tocode, const char *fromcode)
{
  unsigned page = page_of(fromcode);
  if (!same(tocode, "UTF-8") || page == 0) {
    errno = EINVAL;
    return (iconv_t)-1;
  }
  /* The handle is the page number itself, so nothing is allocated and iconv_close has nothing to
     free. */
  return (iconv_t)(uintptr_t)page;
}

int iconv_close(iconv_t cd)
{
  (void)cd;
  return 0;
}

/* Converts the whole input in one call or reports an error. The caller's pointers and counts move
   only on success, so after E2BIG from a short output buffer the same call can be repeated with a
   larger one. */
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft)
{
  unsigned page = (unsigned)(uintptr_t)cd;
  if (inbuf == NULL || *inbuf == NULL || *inbytesleft == 0) return 0;
  /* The Windows calls take int lengths, so larger inputs are refused before the casts below. */
  if (*inbytesleft > 0x3fffffff) { errno = E2BIG; return (size_t)-1; }
  int units;
  wchar_t *wide;
  if (page == UTF16LE_PAGE) {
    if (*inbytesleft % 2 != 0) { errno = EINVAL; return (size_t)-1; }
    units = (int)(*inbytesleft / 2);
    wide = malloc(sizeof(wchar_t) * (size_t)units);
    if (wide == NULL) { errno = ENOMEM; return (size_t)-1; }
    memcpy(wide, *inbuf, *inbytesleft);
  } else {
    /* Called without a buffer, it only counts the UTF-16 units; the flag makes invalid bytes fail
       instead of being replaced. */
    units = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, *inbuf, (int)*inbytesleft, NULL, 0);
    if (units <= 0) { errno = EILSEQ; return (size_t)-1; }
    wide = malloc(sizeof(wchar_t) * (size_t)units);
    if (wide == NULL) { errno = ENOMEM; return (size_t)-1; }
    MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, *inbuf, (int)*inbytesleft, wide, units);
  }
  int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, units, NULL, 0, NULL, NULL);
  if (bytes <= 0) { free(wide); errno = EILSEQ; return (size_t)-1; }
  if ((size_t)bytes > *outbytesleft) { free(wide); errno = E2BIG; return (size_t)-1; }
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, units, *outbuf, bytes, NULL, NULL);
  free(wide);
  *inbuf += *inbytesleft;
  *inbytesleft = 0;
  *outbuf += bytes;
  *outbytesleft -= (size_t)bytes;
  return 0;
}

const char *locale_charset(void)
{
  /* The caller gets a pointer into this buffer, which a later call may rewrite. */
  static char name[16];
  unsigned page = GetACP();
  if (page == CP_UTF8) return "UTF-8";
  snprintf(name, sizeof name, "CP%u", page);
  return name;
}
