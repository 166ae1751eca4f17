/* locale_charset() for FreeXL's configure and build; FreeXL converts to UTF-8 whatever it says. */
#ifndef PELMATIC_LOCALCHARSET_SHIM_H
#define PELMATIC_LOCALCHARSET_SHIM_H
#ifdef __cplusplus
extern "C" {
#endif
const char *locale_charset(void);
#ifdef __cplusplus
}
#endif
#endif
