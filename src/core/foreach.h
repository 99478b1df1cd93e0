// QX_FOR_EACH(M, a, b, c) expands to M(a) M(b) M(c); up to 64 arguments.
#pragma once

// Applies a macro to each argument by rescanning: the helper emits one call plus a deferred copy
// of itself, which the nested QX_EXPAND levels pick up.
#define QX_PARENS ()
#define QX_EXPAND(...) QX_EXPAND4(QX_EXPAND4(QX_EXPAND4(QX_EXPAND4(__VA_ARGS__))))
#define QX_EXPAND4(...) QX_EXPAND3(QX_EXPAND3(QX_EXPAND3(QX_EXPAND3(__VA_ARGS__))))
#define QX_EXPAND3(...) QX_EXPAND2(QX_EXPAND2(QX_EXPAND2(QX_EXPAND2(__VA_ARGS__))))
#define QX_EXPAND2(...) QX_EXPAND1(QX_EXPAND1(QX_EXPAND1(QX_EXPAND1(__VA_ARGS__))))
#define QX_EXPAND1(...) __VA_ARGS__

#define QX_FOR_EACH(macro, ...) __VA_OPT__(QX_EXPAND(QX_FOR_EACH_HELPER(macro, __VA_ARGS__)))
// __VA_OPT__ ends the chain once no arguments follow a1.
#define QX_FOR_EACH_HELPER(macro, a1, ...) macro(a1) __VA_OPT__(QX_FOR_EACH_AGAIN QX_PARENS(macro, __VA_ARGS__))
#define QX_FOR_EACH_AGAIN() QX_FOR_EACH_HELPER
