// The instruction set: all 202 opcodes from 0x00 to 0xC9 in opcode order, each with the
// handler that runs it and its effect on the operand stack. Opcodes of long and double values,
// athrow and 0xBA run the handler `unsupported`, which reports "bad opcode".
#pragma once

#include <cstdint>

// X(mnemonic, handler)
#define MIVO_OPCODES(X)                                                                            \
    X(nop, nop)                   /* 0x00: nothing */                                              \
    X(aconst_null, aconst_null)   /* 0x01: push null */                                            \
    X(iconst_m1, iconst)          /* 0x02: push -1 */                                              \
    X(iconst_0, iconst)           /* 0x03: push 0 */                                               \
    X(iconst_1, iconst)           /* 0x04: push 1 */                                               \
    X(iconst_2, iconst)           /* 0x05: push 2 */                                               \
    X(iconst_3, iconst)           /* 0x06: push 3 */                                               \
    X(iconst_4, iconst)           /* 0x07: push 4 */                                               \
    X(iconst_5, iconst)           /* 0x08: push 5 */                                               \
    X(lconst_0, unsupported)      /* 0x09: long constant */                                        \
    X(lconst_1, unsupported)      /* 0x0A: long constant */                                        \
    X(fconst_0, fconst_0)         /* 0x0B: push 0.0f */                                            \
    X(fconst_1, fconst_1)         /* 0x0C: push 1.0f */                                            \
    X(fconst_2, fconst_2)         /* 0x0D: push 2.0f */                                            \
    X(dconst_0, unsupported)      /* 0x0E: double constant */                                      \
    X(dconst_1, unsupported)      /* 0x0F: double constant */                                      \
    X(bipush, bipush)             /* 0x10: push signed byte operand */                             \
    X(sipush, sipush)             /* 0x11: push signed 16-bit operand */                           \
    X(ldc, ldc)                   /* 0x12: push constant [u8] (new String each time) */            \
    X(ldc_w, ldc_w)               /* 0x13: push constant [u16] */                                  \
    X(ldc2_w, unsupported)        /* 0x14: long/double constant */                                 \
    X(iload, load)                /* 0x15: push local[u8] */                                       \
    X(lload, unsupported)         /* 0x16: long load */                                            \
    X(fload, load)                /* 0x17: push local[u8] */                                       \
    X(dload, unsupported)         /* 0x18: double load */                                          \
    X(aload, load)                /* 0x19: push local[u8] */                                       \
    X(iload_0, load_0)            /* 0x1A: push local[0] */                                        \
    X(iload_1, load_1)            /* 0x1B: push local[1] */                                        \
    X(iload_2, load_2)            /* 0x1C: push local[2] */                                        \
    X(iload_3, load_3)            /* 0x1D: push local[3] */                                        \
    X(lload_0, unsupported)       /* 0x1E: long load */                                            \
    X(lload_1, unsupported)       /* 0x1F: long load */                                            \
    X(lload_2, unsupported)       /* 0x20: long load */                                            \
    X(lload_3, unsupported)       /* 0x21: long load */                                            \
    X(fload_0, load_0)            /* 0x22: push local[0] */                                        \
    X(fload_1, load_1)            /* 0x23: push local[1] */                                        \
    X(fload_2, load_2)            /* 0x24: push local[2] */                                        \
    X(fload_3, load_3)            /* 0x25: push local[3] */                                        \
    X(dload_0, unsupported)       /* 0x26: double load */                                          \
    X(dload_1, unsupported)       /* 0x27: double load */                                          \
    X(dload_2, unsupported)       /* 0x28: double load */                                          \
    X(dload_3, unsupported)       /* 0x29: double load */                                          \
    X(aload_0, load_0)            /* 0x2A: push local[0] */                                        \
    X(aload_1, load_1)            /* 0x2B: push local[1] */                                        \
    X(aload_2, load_2)            /* 0x2C: push local[2] */                                        \
    X(aload_3, load_3)            /* 0x2D: push local[3] */                                        \
    X(iaload, iaload)             /* 0x2E: array, index -> 32-bit element */                       \
    X(laload, unsupported)        /* 0x2F: long array load */                                      \
    X(faload, faload)             /* 0x30: array, index -> 32-bit element */                       \
    X(daload, unsupported)        /* 0x31: double array load */                                    \
    X(aaload, aaload)             /* 0x32: array, index -> reference element */                    \
    X(baload, baload)             /* 0x33: array, index -> byte, sign-extended */                  \
    X(caload, caload)             /* 0x34: array, index -> char, zero-extended */                  \
    X(saload, saload)             /* 0x35: array, index -> short, sign-extended */                 \
    X(istore, store)              /* 0x36: pop into local[u8] */                                   \
    X(lstore, unsupported)        /* 0x37: long store */                                           \
    X(fstore, store)              /* 0x38: pop into local[u8] */                                   \
    X(dstore, unsupported)        /* 0x39: double store */                                         \
    X(astore, store)              /* 0x3A: pop into local[u8] */                                   \
    X(istore_0, store_0)          /* 0x3B: pop into local[0] */                                    \
    X(istore_1, store_1)          /* 0x3C: pop into local[1] */                                    \
    X(istore_2, store_2)          /* 0x3D: pop into local[2] */                                    \
    X(istore_3, store_3)          /* 0x3E: pop into local[3] */                                    \
    X(lstore_0, unsupported)      /* 0x3F: long store */                                           \
    X(lstore_1, unsupported)      /* 0x40: long store */                                           \
    X(lstore_2, unsupported)      /* 0x41: long store */                                           \
    X(lstore_3, unsupported)      /* 0x42: long store */                                           \
    X(fstore_0, store_0)          /* 0x43: pop into local[0] */                                    \
    X(fstore_1, store_1)          /* 0x44: pop into local[1] */                                    \
    X(fstore_2, store_2)          /* 0x45: pop into local[2] */                                    \
    X(fstore_3, store_3)          /* 0x46: pop into local[3] */                                    \
    X(dstore_0, unsupported)      /* 0x47: double store */                                         \
    X(dstore_1, unsupported)      /* 0x48: double store */                                         \
    X(dstore_2, unsupported)      /* 0x49: double store */                                         \
    X(dstore_3, unsupported)      /* 0x4A: double store */                                         \
    X(astore_0, store_0)          /* 0x4B: pop into local[0] */                                    \
    X(astore_1, store_1)          /* 0x4C: pop into local[1] */                                    \
    X(astore_2, store_2)          /* 0x4D: pop into local[2] */                                    \
    X(astore_3, store_3)          /* 0x4E: pop into local[3] */                                    \
    X(iastore, iastore)          /* 0x4F: array, index, value -> store 32 bits */                 \
    X(lastore, unsupported)       /* 0x50: long array store */                                     \
    X(fastore, fastore)          /* 0x51: array, index, value -> store 32 bits */                 \
    X(dastore, unsupported)       /* 0x52: double array store */                                   \
    X(aastore, aastore)          /* 0x53: array, index, ref -> store (element class unchecked) */  \
    X(bastore, bastore)           /* 0x54: array, index, value -> store low 8 bits */              \
    X(castore, castore)           /* 0x55: array, index, value -> store low 16 bits */             \
    X(sastore, sastore)           /* 0x56: array, index, value -> store low 16 bits */             \
    X(pop, pop)                   /* 0x57: drop one word */                                        \
    X(pop2, pop2)                 /* 0x58: drop two words */                                       \
    X(dup, dup)                   /* 0x59: a -> a a */                                             \
    X(dup_x1, dup_x1)             /* 0x5A: b a -> a b a */                                         \
    X(dup_x2, dup_x2)             /* 0x5B: c b a -> a c b a */                                     \
    X(dup2, dup2)                 /* 0x5C: b a -> b a b a */                                       \
    X(dup2_x1, dup2_x1)           /* 0x5D: c b a -> b a c b a */                                   \
    X(dup2_x2, dup2_x2)           /* 0x5E: d c b a -> b a d c b a */                               \
    X(swap, swap)                 /* 0x5F: b a -> a b */                                           \
    X(iadd, iadd)                 /* 0x60: a, b -> a + b (wrapping) */                             \
    X(ladd, unsupported)          /* 0x61: long arithmetic */                                      \
    X(fadd, fadd)                 /* 0x62: a, b -> a + b (float) */                                \
    X(dadd, unsupported)          /* 0x63: double arithmetic */                                    \
    X(isub, isub)                 /* 0x64: a, b -> a - b (wrapping) */                             \
    X(lsub, unsupported)          /* 0x65: long arithmetic */                                      \
    X(fsub, fsub)                 /* 0x66: a, b -> a - b (float) */                                \
    X(dsub, unsupported)          /* 0x67: double arithmetic */                                    \
    X(imul, imul)                 /* 0x68: a, b -> a * b (wrapping) */                             \
    X(lmul, unsupported)          /* 0x69: long arithmetic */                                      \
    X(fmul, fmul)                 /* 0x6A: a, b -> a * b (float) */                                \
    X(dmul, unsupported)          /* 0x6B: double arithmetic */                                    \
    X(idiv, idiv)                 /* 0x6C: a, b -> a / b; b == 0 is an error */                    \
    X(ldiv, unsupported)          /* 0x6D: long arithmetic */                                      \
    X(fdiv, fdiv)                 /* 0x6E: a, b -> a / b; b == +-0.0 is an error */                \
    X(ddiv, unsupported)          /* 0x6F: double arithmetic */                                    \
    X(irem, irem)                 /* 0x70: a, b -> a % b; b == 0 is an error */                    \
    X(lrem, unsupported)          /* 0x71: long arithmetic */                                      \
    X(frem, frem)                 /* 0x72: a, b -> a - b * trunc(a / b); b == +-0.0 is an error */ \
    X(drem, unsupported)          /* 0x73: double arithmetic */                                    \
    X(ineg, ineg)                 /* 0x74: a -> -a (wrapping) */                                   \
    X(lneg, unsupported)          /* 0x75: long arithmetic */                                      \
    X(fneg, fneg)                 /* 0x76: a -> a with its sign bit flipped */                     \
    X(dneg, unsupported)          /* 0x77: double arithmetic */                                    \
    X(ishl, ishl)                 /* 0x78: a, b -> a << (b & 31) */                                \
    X(lshl, unsupported)          /* 0x79: long shift */                                           \
    X(ishr, ishr)                 /* 0x7A: a, b -> a >> (b & 31), arithmetic */                    \
    X(lshr, unsupported)          /* 0x7B: long shift */                                           \
    X(iushr, iushr)               /* 0x7C: a, b -> a >>> (b & 31), zero-filling */                 \
    X(lushr, unsupported)         /* 0x7D: long shift */                                           \
    X(iand, iand)                 /* 0x7E: a, b -> a AND b */                                      \
    X(land, unsupported)          /* 0x7F: long bitwise */                                         \
    X(ior, ior)                   /* 0x80: a, b -> a OR b */                                       \
    X(lor, unsupported)           /* 0x81: long bitwise */                                         \
    X(ixor, ixor)                 /* 0x82: a, b -> a XOR b */                                      \
    X(lxor, unsupported)          /* 0x83: long bitwise */                                         \
    X(iinc, iinc)                 /* 0x84: local[u8] += s8 */                                      \
    X(i2l, unsupported)           /* 0x85: long conversion */                                      \
    X(i2f, i2f)                   /* 0x86: int -> nearest float */                                 \
    X(i2d, unsupported)           /* 0x87: double conversion */                                    \
    X(l2i, unsupported)           /* 0x88: long conversion */                                      \
    X(l2f, unsupported)           /* 0x89: long conversion */                                      \
    X(l2d, unsupported)           /* 0x8A: long conversion */                                      \
    X(f2i, f2i)                   /* 0x8B: float -> int, truncated and saturated, NaN -> 0 */      \
    X(f2l, unsupported)           /* 0x8C: long conversion */                                      \
    X(f2d, unsupported)           /* 0x8D: double conversion */                                    \
    X(d2i, unsupported)           /* 0x8E: double conversion */                                    \
    X(d2l, unsupported)           /* 0x8F: double conversion */                                    \
    X(d2f, unsupported)           /* 0x90: double conversion */                                    \
    X(i2b, i2b)                   /* 0x91: low 8 bits, sign-extended */                            \
    X(i2c, i2c)                   /* 0x92: low 16 bits, zero-extended */                           \
    X(i2s, i2s)                   /* 0x93: low 16 bits, sign-extended */                           \
    X(lcmp, unsupported)          /* 0x94: long comparison */                                      \
    X(fcmpl, fcmp)                /* 0x95: a, b -> sign of a - b; 0 when either is NaN */          \
    X(fcmpg, fcmp)                /* 0x96: a, b -> sign of a - b; 0 when either is NaN */          \
    X(dcmpl, unsupported)         /* 0x97: double comparison */                                    \
    X(dcmpg, unsupported)         /* 0x98: double comparison */                                    \
    X(ifeq, ifeq)                 /* 0x99: pop a; branch [s16] when a == 0 */                      \
    X(ifne, ifne)                 /* 0x9A: pop a; branch [s16] when a != 0 */                      \
    X(iflt, iflt)                 /* 0x9B: pop a; branch [s16] when a < 0 */                       \
    X(ifge, ifge)                 /* 0x9C: pop a; branch [s16] when a >= 0 */                      \
    X(ifgt, ifgt)                 /* 0x9D: pop a; branch [s16] when a > 0 */                       \
    X(ifle, ifle)                 /* 0x9E: pop a; branch [s16] when a <= 0 */                      \
    X(if_icmpeq, if_icmpeq)       /* 0x9F: pop a, b; branch [s16] when a == b */                   \
    X(if_icmpne, if_icmpne)       /* 0xA0: pop a, b; branch [s16] when a != b */                   \
    X(if_icmplt, if_icmplt)       /* 0xA1: pop a, b; branch [s16] when a < b */                    \
    X(if_icmpge, if_icmpge)       /* 0xA2: pop a, b; branch [s16] when a >= b */                   \
    X(if_icmpgt, if_icmpgt)       /* 0xA3: pop a, b; branch [s16] when a > b */                    \
    X(if_icmple, if_icmple)       /* 0xA4: pop a, b; branch [s16] when a <= b */                   \
    X(if_acmpeq, if_icmpeq)       /* 0xA5: pop a, b; branch [s16] when the handles are equal */    \
    X(if_acmpne, if_icmpne)       /* 0xA6: pop a, b; branch [s16] when the handles differ */       \
    X(goto, goto16)               /* 0xA7: branch [s16] */                                         \
    X(jsr, jsr)                   /* 0xA8: push offset of the next instruction; branch [s16] */    \
    X(ret, ret)                   /* 0xA9: continue at local[u8] */                                \
    X(tableswitch, tableswitch)   /* 0xAA: pop key; branch by table (operands 4-aligned) */        \
    X(lookupswitch, lookupswitch) /* 0xAB: pop key; branch by sorted pairs (operands 4-aligned) */ \
    X(ireturn, return_value)      /* 0xAC: return the top word */                                  \
    X(lreturn, unsupported)       /* 0xAD: long return */                                          \
    X(freturn, return_value)      /* 0xAE: return the top word */                                  \
    X(dreturn, unsupported)       /* 0xAF: double return */                                        \
    X(areturn, return_value)      /* 0xB0: return the top word */                                  \
    X(return, return_void)        /* 0xB1: return nothing */                                       \
    X(getstatic, getstatic)       /* 0xB2: push static field [u16] */                              \
    X(putstatic, putstatic)       /* 0xB3: pop into static field [u16] */                          \
    X(getfield, getfield)         /* 0xB4: obj -> obj.field[u16]; null is an error */              \
    X(putfield, putfield)    /* 0xB5: obj, value -> obj.field[u16] = value; null is an error */    \
    X(invokevirtual, invoke) /* 0xB6: call [u16], dispatched on the receiver's class */            \
    X(invokespecial, invoke) /* 0xB7: call [u16] in the referenced class */                        \
    X(invokestatic, invoke)  /* 0xB8: call static [u16] */                                         \
    X(invokeinterface,                                                                             \
      invoke) /* 0xB9: call [u16] found by name in the receiver's class (5 bytes) */               \
    X(unused_ba, unsupported) /* 0xBA: unused opcode */                                            \
    X(new, new_) /* 0xBB: push a new instance of class [u16] (0 when abstract or missing) */       \
    X(newarray, newarray)       /* 0xBC: count -> new array of type [u8] */                        \
    X(anewarray, anewarray)     /* 0xBD: count -> new reference array */                           \
    X(arraylength, arraylength) /* 0xBE: array -> length; null is an error */                      \
    X(athrow, unsupported)      /* 0xBF: exceptions are not supported */                           \
    X(checkcast, checkcast)     /* 0xC0: ref -> ref, error unless assignable to [u16] */           \
    X(instanceof, instanceof)   /* 0xC1: ref -> 1 when assignable to [u16], else 0 */              \
    X(monitorenter, pop)        /* 0xC2: pop the monitor object */                                 \
    X(monitorexit, pop)         /* 0xC3: pop the monitor object */                                 \
    X(wide, wide) /* 0xC4: 16-bit local index for the next load, store, iinc or ret */             \
    X(multianewarray, multianewarray) /* 0xC5: counts... -> nested arrays [u16 class, u8 dims] */  \
    X(ifnull, ifnull)                 /* 0xC6: pop a; branch [s16] when null */                    \
    X(ifnonnull, ifnonnull)           /* 0xC7: pop a; branch [s16] when not null */                \
    X(goto_w, goto32)                 /* 0xC8: branch [s32] */                                     \
    X(jsr_w, jsr_w)                   /* 0xC9: push offset of the next instruction; branch [s32] */

enum Opcode : uint8_t {
#define MIVO_OPCODE_ENUM(mnemonic, handler) OP_##mnemonic,
    MIVO_OPCODES(MIVO_OPCODE_ENUM)
#undef MIVO_OPCODE_ENUM
};

static_assert(OP_jsr_w == 0xC9, "the opcode list covers 0x00 to 0xC9 in order");
