/* A measuring probe preloaded into a windowed GL program (the game, or another
 * game to compare with) by render_bench:
 *
 *   LD_PRELOAD=librender_probe.so RENDER_PROBE_OUT=FILE program ...
 *
 * It wraps the buffer swap of SDL 2 (SDL_GL_SwapWindow) and of SDL 1.2
 * (SDL_GL_SwapBuffers), so it runs once a frame on the thread that draws, and
 * there it counts frames, reads that thread's CPU time and, where the GL driver
 * offers pipeline statistics (GL_ARB_pipeline_statistics_query), keeps queries
 * open from one swap to the next for the vertices submitted, the vertex shader
 * invocations and the fragment shader invocations of every frame. About four
 * times a second it rewrites FILE with one line of running totals:
 *
 *   frames F cpu S wall S vertices V vs_invocations N fs_invocations N stats 0|1
 *
 * so the bench takes two readings a known time apart and divides. Query results
 * are read a few frames late, never waited for, so the probe adds no stall. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef unsigned int GLenum;
typedef unsigned int GLuint;
typedef int GLsizei;
typedef int GLint;
typedef uint64_t GLuint64;

#define PROBE_GL_VERTICES_SUBMITTED 0x82EE
#define PROBE_GL_VERTEX_SHADER_INVOCATIONS 0x82F0
#define PROBE_GL_FRAGMENT_SHADER_INVOCATIONS 0x82F4
#define PROBE_GL_QUERY_RESULT 0x8866
#define PROBE_GL_QUERY_RESULT_AVAILABLE 0x8867
#define PROBE_GL_EXTENSIONS 0x1F03
#define PROBE_GL_NUM_EXTENSIONS 0x821D

enum { kKinds = 3, kRing = 8 };
static const GLenum kTargets[kKinds] = {PROBE_GL_VERTICES_SUBMITTED, PROBE_GL_VERTEX_SHADER_INVOCATIONS,
                                        PROBE_GL_FRAGMENT_SHADER_INVOCATIONS};

static void (*genQueries)(GLsizei, GLuint*);
static void (*beginQuery)(GLenum, GLuint);
static void (*endQuery)(GLenum);
static void (*getQueryObjectui64v)(GLuint, GLenum, GLuint64*);
static void (*getQueryObjectiv)(GLuint, GLenum, GLint*);
static const unsigned char* (*getString)(GLenum);
static const unsigned char* (*getStringi)(GLenum, GLuint);
static void (*getIntegerv)(GLenum, GLint*);

static int started, haveStats, open_;
static GLuint queries[kRing][kKinds];
static int pending[kRing];
static unsigned slot;
static uint64_t frames;
static GLuint64 totals[kKinds];
static double firstWall, lastWrite;

static double clockSeconds(clockid_t id) {
    struct timespec t;
    clock_gettime(id, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void* glProc(const char* name) {
    static void* (*getProc)(const unsigned char*);
    if (!getProc) {
        void* glx = dlopen("libGLX.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!glx) glx = dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD);
        if (!glx) glx = dlopen("libGL.so.1", RTLD_NOW);
        if (glx) getProc = (void* (*)(const unsigned char*))dlsym(glx, "glXGetProcAddressARB");
        if (!getProc) return NULL;
    }
    return getProc((const unsigned char*)name);
}

static int hasExtension(const char* want) {
    GLint n = 0;
    if (getStringi && getIntegerv) {
        getIntegerv(PROBE_GL_NUM_EXTENSIONS, &n);
        for (GLint i = 0; i < n; ++i) {
            const char* e = (const char*)getStringi(PROBE_GL_EXTENSIONS, (GLuint)i);
            if (e && strcmp(e, want) == 0) return 1;
        }
    }
    /* A compatibility context still answers the old way. */
    const char* all = getString ? (const char*)getString(PROBE_GL_EXTENSIONS) : NULL;
    if (!all) return 0;
    size_t len = strlen(want);
    for (const char* p = all; (p = strstr(p, want)); p += len)
        if ((p == all || p[-1] == ' ') && (p[len] == ' ' || p[len] == 0)) return 1;
    return 0;
}

static void start(void) {
    started = 1;
    if (firstWall == 0) firstWall = clockSeconds(CLOCK_MONOTONIC);
    genQueries = (void (*)(GLsizei, GLuint*))glProc("glGenQueries");
    beginQuery = (void (*)(GLenum, GLuint))glProc("glBeginQuery");
    endQuery = (void (*)(GLenum))glProc("glEndQuery");
    getQueryObjectui64v = (void (*)(GLuint, GLenum, GLuint64*))glProc("glGetQueryObjectui64v");
    getQueryObjectiv = (void (*)(GLuint, GLenum, GLint*))glProc("glGetQueryObjectiv");
    getString = (const unsigned char* (*)(GLenum))glProc("glGetString");
    getStringi = (const unsigned char* (*)(GLenum, GLuint))glProc("glGetStringi");
    getIntegerv = (void (*)(GLenum, GLint*))glProc("glGetIntegerv");
    haveStats = genQueries && beginQuery && endQuery && getQueryObjectui64v && getQueryObjectiv &&
                hasExtension("GL_ARB_pipeline_statistics_query");
    if (haveStats) genQueries(kRing * kKinds, &queries[0][0]);
}

/* Adds the results of the frames whose queries the driver has finished. */
static void collect(int all) {
    for (unsigned k = 0; k < kRing; ++k) {
        if (!pending[k]) continue;
        GLint ready = 0;
        getQueryObjectiv(queries[k][kKinds - 1], PROBE_GL_QUERY_RESULT_AVAILABLE, &ready);
        if (!ready && !all) continue;
        for (int q = 0; q < kKinds; ++q) {
            GLuint64 v = 0;
            getQueryObjectui64v(queries[k][q], PROBE_GL_QUERY_RESULT, &v);
            totals[q] += v;
        }
        pending[k] = 0;
    }
}

static void writeTotals(void) {
    const char* out = getenv("RENDER_PROBE_OUT");
    if (!out) return;
    char tmp[4096];
    snprintf(tmp, sizeof tmp, "%s.tmp", out);
    FILE* f = fopen(tmp, "w");
    if (!f) return;
    fprintf(f, "frames %llu cpu %.6f wall %.6f vertices %llu vs_invocations %llu fs_invocations %llu stats %d\n",
            (unsigned long long)frames, clockSeconds(CLOCK_THREAD_CPUTIME_ID), clockSeconds(CLOCK_MONOTONIC) - firstWall,
            (unsigned long long)totals[0], (unsigned long long)totals[1], (unsigned long long)totals[2], haveStats);
    fclose(f);
    rename(tmp, out);
}

/* Called just before each swap: closes this frame's queries, opens the next frame's. */
static void frameDone(void) {
    if (!started) start();
    if (haveStats) {
        if (open_) {
            for (int q = 0; q < kKinds; ++q) endQuery(kTargets[q]);
            pending[slot] = 1;
            slot = (slot + 1) % kRing;
        }
        /* The ring is full: this slot's frame is many frames old, so taking it waits for nothing. */
        if (pending[slot]) collect(1);
        collect(0);
    }
    ++frames;
    double now = clockSeconds(CLOCK_MONOTONIC);
    if (now - lastWrite > 0.25) {
        writeTotals();
        lastWrite = now;
    }
}

static void frameBegins(void) {
    if (!haveStats) return;
    for (int q = 0; q < kKinds; ++q) beginQuery(kTargets[q], queries[slot][q]);
    open_ = 1;
}

void SDL_GL_SwapWindow(void* window) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    frameDone();
    real(window);
    frameBegins();
}

/* A context must not go with queries still open in it: they are closed first
 * (and the probe starts again with the next context). */
void SDL_GL_DeleteContext(void* context) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_DeleteContext");
    if (haveStats && open_) {
        for (int q = 0; q < kKinds; ++q) endQuery(kTargets[q]);
        pending[slot] = 1;
        collect(1);
        writeTotals();
    }
    open_ = 0;
    started = 0;
    haveStats = 0;
    memset(pending, 0, sizeof pending);
    real(context);
}

void SDL_GL_SwapBuffers(void) {
    static void (*real)(void);
    if (!real) real = (void (*)(void))dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers");
    frameDone();
    real();
    frameBegins();
}
