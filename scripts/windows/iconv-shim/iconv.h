/* A minimal iconv for FreeXL on Windows: whole-buffer conversion from a Windows code page or
   UTF-16LE into UTF-8, over MultiByteToWideChar/WideCharToMultiByte. */
#ifndef PELMATIC_ICONV_SHIM_H
#define PELMATIC_ICONV_SHIM_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef void *iconv_t;
iconv_t iconv_open(const char *tocode, const char *fromcode);
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
int iconv_close(iconv_t cd);
#ifdef __cplusplus
}
#endif
#endif
