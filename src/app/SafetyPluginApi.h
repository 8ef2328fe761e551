/* The C interface of the safety plug-in: a shared library in the program
 * folder that exports "ShowForm". The program fills one QvlComParamInf and
 * calls ShowForm with it; the plug-in returns its window (or null). The
 * program shows that window through its ShowModal function when ReadyFlag
 * is 1, and never frees it. Texts are NUL-terminated UTF-16 and belong to
 * the program; they are valid for the duration of the call only. */
#ifndef QVL_SAFETY_PLUGIN_API_H
#define QVL_SAFETY_PLUGIN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVL_SAFETY_API_VERSION 1u

typedef struct QvlComParamInf {
    uint32_t StructSize;       /* sizeof(QvlComParamInf) */
    uint32_t Version;          /* QVL_SAFETY_API_VERSION */
    const char16_t *LangFile;  /* the current language file */
    int32_t Protocol;          /* 0 the maker's protocol, 1 MODBUS-RTU */
    uint16_t TimeOut;          /* transaction time-out, ms */
    int32_t ComHandle;         /* file descriptor of the open port, -1 when closed */
    uint8_t AppendNo;          /* frames carry the station number */
    uint8_t Douhou;            /* broadcast */
    int32_t FrameWait;         /* wait after a MODBUS answer, ms */
    const char16_t *StationNo; /* the station number as typed */
    uint8_t NoStartChar;       /* the next maker-protocol frame goes without "/" */
    uint8_t EEPWrite;          /* writes go to EEPROM */
} QvlComParamInf;

typedef struct QvlSafetyForm QvlSafetyForm;
struct QvlSafetyForm {
    uint8_t ReadyFlag;                         /* 1: the window may be shown */
    int (*ShowModal)(QvlSafetyForm *form);     /* shows the window; returns when it closes */
    void *Context;                             /* the plug-in's own */
};

typedef QvlSafetyForm *(*QvlShowFormFunction)(const QvlComParamInf *inf);

#ifdef __cplusplus
}
#endif

#endif
