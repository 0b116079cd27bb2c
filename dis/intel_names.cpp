// The usual Intel-syntax names of x86 instructions, for the comments on bytes that no statement
// of the language writes: the one-byte map with its groups, the x87 escapes, and the 0F, 0F 38
// and 0F 3A maps (SSE names by their mandatory prefix).
#include "dis/length.h"

#include <string_view>

namespace {

// clang-format off
constexpr std::string_view ONE_BYTE[256] = {
    "add","add","add","add","add","add","push es","pop es","or","or","or","or","or","or","push cs","",
    "adc","adc","adc","adc","adc","adc","push ss","pop ss","sbb","sbb","sbb","sbb","sbb","sbb","push ds","pop ds",
    "and","and","and","and","and","and","es","daa","sub","sub","sub","sub","sub","sub","cs","das",
    "xor","xor","xor","xor","xor","xor","ss","aaa","cmp","cmp","cmp","cmp","cmp","cmp","ds","aas",
    "inc","inc","inc","inc","inc","inc","inc","inc","dec","dec","dec","dec","dec","dec","dec","dec",
    "push","push","push","push","push","push","push","push","pop","pop","pop","pop","pop","pop","pop","pop",
    "pusha","popa","bound","arpl","fs","gs","data16","addr16","push","imul","push","imul","insb","insw","outsb","outsw",
    "jo","jno","jb","jae","je","jne","jbe","ja","js","jns","jp","jnp","jl","jge","jle","jg",
    "","","","","test","test","xchg","xchg","mov","mov","mov","mov","mov","lea","mov","pop",
    "nop","xchg","xchg","xchg","xchg","xchg","xchg","xchg","cbw","cwd","call far","fwait","pushf","popf","sahf","lahf",
    "mov","mov","mov","mov","movsb","movsw","cmpsb","cmpsw","test","test","stosb","stosw","lodsb","lodsw","scasb","scasw",
    "mov","mov","mov","mov","mov","mov","mov","mov","mov","mov","mov","mov","mov","mov","mov","mov",
    "","","ret","ret","les","lds","mov","mov","enter","leave","retf","retf","int3","int","into","iret",
    "","","","","aam","aad","salc","xlat","","","","","","","","",
    "loopne","loope","loop","jcxz","in","in","out","out","call","jmp","jmp far","jmp","in","in","out","out",
    "lock","int1","repne","rep","hlt","cmc","","","clc","stc","cli","sti","cld","std","",""};

// Indexed by the ModRM reg field (bits 5:3) for opcodes 80..83, whose entries in ONE_BYTE are
// empty: 83 E8 has reg 5 and reads "sub".
constexpr std::string_view GROUP_ALU[8] = {"add","or","adc","sbb","and","sub","xor","cmp"};
// For C0, C1 and D0..D3, again by the reg field; all eight slots hold a name, so no reg value of
// these opcodes reads as undefined.
constexpr std::string_view GROUP_SHIFT[8] = {"rol","ror","rcl","rcr","shl","shr","sal","sar"};
// For F6 and F7; reg 0 and 1 both name test, and they are the only members for which
// shape_instruction reads an immediate (its 'G' code).
constexpr std::string_view GROUP_3[8] = {"test","test","not","neg","mul","imul","div","idiv"};
// Shared by FE and FF; the empty slot 7 comes out of intel_name as "(undefined)", and
// undefined_form in length.cpp also rejects FF /7.
constexpr std::string_view GROUP_FF[8] = {"inc","dec","call","call far","jmp","jmp far","push",""};

// Memory forms of the escapes D8..DF (ModRM below C0): the row is op - D8 and the column is the
// reg field, so DD with modrm 38 (reg 7) reads "fnstsw". Empty entries become "(undefined)".
constexpr std::string_view X87_MEMORY[8][8] = {
    {"fadd","fmul","fcom","fcomp","fsub","fsubr","fdiv","fdivr"},
    {"fld","","fst","fstp","fldenv","fldcw","fnstenv","fnstcw"},
    {"fiadd","fimul","ficom","ficomp","fisub","fisubr","fidiv","fidivr"},
    {"fild","fisttp","fist","fistp","","fld","","fstp"},
    {"fadd","fmul","fcom","fcomp","fsub","fsubr","fdiv","fdivr"},
    {"fld","fisttp","fst","fstp","frstor","","fnsave","fnstsw"},
    {"fiadd","fimul","ficom","ficomp","fisub","fisubr","fidiv","fidivr"},
    {"fild","fisttp","fist","fistp","fbld","fild","fbstp","fistp"}};
// Register forms (ModRM C0 and up), indexed like X87_MEMORY; one_byte_name checks the per-byte D9
// E0..FF table and two exact DB and DF bytes first, and only then falls back here.
constexpr std::string_view X87_REGISTER[8][8] = {
    {"fadd","fmul","fcom","fcomp","fsub","fsubr","fdiv","fdivr"},
    {"fld","fxch","fnop","fstp1","","","",""},
    {"fcmovb","fcmove","fcmovbe","fcmovu","","fucompp","",""},
    {"fcmovnb","fcmovne","fcmovnbe","fcmovnu","fninit","fucomi","fcomi",""},
    {"fadd","fmul","fcom2","fcomp3","fsubr","fsub","fdivr","fdiv"},
    {"ffree","fxch4","fst","fstp","fucom","fucomp","",""},
    {"faddp","fmulp","fcomp5","fcompp","fsubrp","fsubp","fdivrp","fdivp"},
    {"ffreep","fxch7","fstp8","fstp9","fnstsw","fucomip","fcomip",""}};
// D9 E0..FF, one name per byte.
constexpr std::string_view X87_D9[32] = {
    "fchs","fabs","","","ftst","fxam","","","fld1","fldl2t","fldl2e","fldpi","fldlg2","fldln2","fldz","",
    "f2xm1","fyl2x","fptan","fpatan","fxtract","fprem1","fdecstp","fincstp","fprem","fyl2xp1","fsqrt","fsincos",
    "frndint","fscale","fsin","fcos"};

// Names separated by '/' are chosen by the mandatory prefix: none, 66, F3, F2.
constexpr std::string_view TWO_BYTE[256] = {
    "sldt/str/lldt/ltr","sgdt/sidt/lgdt/lidt","lar","lsl","","syscall","clts","sysret",
    "invd","wbinvd","","ud2","","prefetch","femms","3dnow",
    "movups/movupd/movss/movsd","movups/movupd/movss/movsd","movlps/movlpd/movsldup/movddup","movlps/movlpd",
    "unpcklps/unpcklpd","unpckhps/unpckhpd","movhps/movhpd/movshdup","movhps/movhpd",
    "prefetch","nop","nop","nop","nop","nop","nop","nop",
    "mov cr","mov dr","mov cr","mov dr","mov tr","","mov tr","",
    "movaps/movapd","movaps/movapd","cvtpi2ps/cvtpi2pd/cvtsi2ss/cvtsi2sd","movntps/movntpd",
    "cvttps2pi/cvttpd2pi/cvttss2si/cvttsd2si","cvtps2pi/cvtpd2pi/cvtss2si/cvtsd2si","ucomiss/ucomisd","comiss/comisd",
    "wrmsr","rdtsc","rdmsr","rdpmc","sysenter","sysexit","","getsec","","","","","","","","",
    "cmovo","cmovno","cmovb","cmovae","cmove","cmovne","cmovbe","cmova",
    "cmovs","cmovns","cmovp","cmovnp","cmovl","cmovge","cmovle","cmovg",
    "movmskps/movmskpd","sqrtps/sqrtpd/sqrtss/sqrtsd","rsqrtps//rsqrtss","rcpps//rcpss",
    "andps/andpd","andnps/andnpd","orps/orpd","xorps/xorpd",
    "addps/addpd/addss/addsd","mulps/mulpd/mulss/mulsd","cvtps2pd/cvtpd2ps/cvtss2sd/cvtsd2ss",
    "cvtdq2ps/cvtps2dq/cvttps2dq","subps/subpd/subss/subsd","minps/minpd/minss/minsd","divps/divpd/divss/divsd",
    "maxps/maxpd/maxss/maxsd",
    "punpcklbw","punpcklwd","punpckldq","packsswb","pcmpgtb","pcmpgtw","pcmpgtd","packuswb",
    "punpckhbw","punpckhwd","punpckhdq","packssdw","/punpcklqdq","/punpckhqdq","movd","movq/movdqa/movdqu",
    "pshufw/pshufd/pshufhw/pshuflw","psrlw/psraw/psllw","psrld/psrad/pslld","psrlq/psrldq/psllq/pslldq",
    "pcmpeqb","pcmpeqw","pcmpeqd","emms","vmread","vmwrite","","","/haddpd//haddps","/hsubpd//hsubps",
    "movd/movd/movq","movq/movdqa/movdqu",
    "jo","jno","jb","jae","je","jne","jbe","ja","js","jns","jp","jnp","jl","jge","jle","jg",
    "seto","setno","setb","setae","sete","setne","setbe","seta","sets","setns","setp","setnp","setl","setge","setle","setg",
    "push fs","pop fs","cpuid","bt","shld","shld","","","push gs","pop gs","rsm","bts","shrd","shrd","fxsave","imul",
    "cmpxchg","cmpxchg","lss","btr","lfs","lgs","movzx","movzx","jmpe//popcnt","ud1","bt","btc","bsf//tzcnt","bsr//lzcnt",
    "movsx","movsx",
    "xadd","xadd","cmpps/cmppd/cmpss/cmpsd","movnti","pinsrw","pextrw","shufps/shufpd","cmpxchg8b",
    "bswap","bswap","bswap","bswap","bswap","bswap","bswap","bswap",
    "/addsubpd//addsubps","psrlw","psrld","psrlq","paddq","pmullw","/movq/movq2dq/movdq2q","pmovmskb",
    "psubusb","psubusw","pminub","pand","paddusb","paddusw","pmaxub","pandn",
    "pavgb","psraw","psrad","pavgw","pmulhuw","pmulhw","/cvttpd2dq/cvtdq2pd/cvtpd2dq","movntq/movntdq",
    "psubsb","psubsw","pminsw","por","paddsb","paddsw","pmaxsw","pxor",
    "///lddqu","psllw","pslld","psllq","pmuludq","pmaddwd","psadbw","maskmovq/maskmovdqu",
    "psubb","psubw","psubd","psubq","paddb","paddw","paddd","ud0"};

// One entry of a sparse map, an opcode and its name, searched in order by find_named; an opcode
// listed twice would yield its first name.
struct Named {
    uint8_t opcode;
    std::string_view name;
};
// Named opcodes of the 0F 38 map; any opcode absent here, whatever its prefix, is named
// "(undefined)".
constexpr Named MAP_0F38_NAMES[] = {
    {0x00,"pshufb"},{0x01,"phaddw"},{0x02,"phaddd"},{0x03,"phaddsw"},{0x04,"pmaddubsw"},{0x05,"phsubw"},
    {0x06,"phsubd"},{0x07,"phsubsw"},{0x08,"psignb"},{0x09,"psignw"},{0x0A,"psignd"},{0x0B,"pmulhrsw"},
    {0x10,"pblendvb"},{0x14,"blendvps"},{0x15,"blendvpd"},{0x17,"ptest"},{0x1C,"pabsb"},{0x1D,"pabsw"},
    {0x1E,"pabsd"},{0x20,"pmovsxbw"},{0x21,"pmovsxbd"},{0x22,"pmovsxbq"},{0x23,"pmovsxwd"},{0x24,"pmovsxwq"},
    {0x25,"pmovsxdq"},{0x28,"pmuldq"},{0x29,"pcmpeqq"},{0x2A,"movntdqa"},{0x2B,"packusdw"},{0x30,"pmovzxbw"},
    {0x31,"pmovzxbd"},{0x32,"pmovzxbq"},{0x33,"pmovzxwd"},{0x34,"pmovzxwq"},{0x35,"pmovzxdq"},{0x37,"pcmpgtq"},
    {0x38,"pminsb"},{0x39,"pminsd"},{0x3A,"pminuw"},{0x3B,"pminud"},{0x3C,"pmaxsb"},{0x3D,"pmaxsd"},
    {0x3E,"pmaxuw"},{0x3F,"pmaxud"},{0x40,"pmulld"},{0x41,"phminposuw"},{0xDB,"aesimc"},{0xDC,"aesenc"},
    {0xDD,"aesenclast"},{0xDE,"aesdec"},{0xDF,"aesdeclast"},{0xF0,"movbe"},{0xF1,"movbe"}};
// The 0F 3A map, looked up the same way; neither sparse map consults the mandatory prefix.
constexpr Named MAP_0F3A_NAMES[] = {
    {0x08,"roundps"},{0x09,"roundpd"},{0x0A,"roundss"},{0x0B,"roundsd"},{0x0C,"blendps"},{0x0D,"blendpd"},
    {0x0E,"pblendw"},{0x0F,"palignr"},{0x14,"pextrb"},{0x15,"pextrw"},{0x16,"pextrd"},{0x17,"extractps"},
    {0x20,"pinsrb"},{0x21,"insertps"},{0x22,"pinsrd"},{0x40,"dpps"},{0x41,"dppd"},{0x42,"mpsadbw"},
    {0x44,"pclmulqdq"},{0x60,"pcmpestrm"},{0x61,"pcmpestri"},{0x62,"pcmpistrm"},{0x63,"pcmpistri"},
    {0xDF,"aeskeygenassist"}};
// The names of the 32-bit operand size where they differ.
constexpr Named LONG_NAMES[] = {
    {0x60,"pushad"},{0x61,"popad"},{0x6D,"insd"},{0x6F,"outsd"},{0x98,"cwde"},{0x99,"cdq"},{0x9C,"pushfd"},
    {0x9D,"popfd"},{0xA5,"movsd"},{0xA7,"cmpsd"},{0xAB,"stosd"},{0xAD,"lodsd"},{0xAF,"scasd"},{0xCF,"iretd"}};
// clang-format on

template <size_t N>
std::string_view find_named(const Named (&names)[N], uint8_t opcode) {
    // A linear scan, so the tables need no order; the longest holds 53 entries.
    for (const Named& n : names)
        if (n.opcode == opcode) return n.name;
    // Empty means not found: intel_name then falls back to the flat one-byte table for MAP_ONE,
    // and prints "(undefined)" for the other maps.
    return "";
}

// With "rsqrtps//rsqrtss", prefix 2 (F3) skips two slashes and gives "rsqrtss"; prefix 1 (66)
// finds the empty middle name and gives "rsqrtps"; prefix 3 (F2) runs out of slashes and also
// gives "rsqrtps". A leading slash, as in "/punpcklqdq", makes the first name empty, so prefix 0
// yields "" and so "(undefined)".
std::string_view by_prefix(std::string_view names, int prefix) {
    // The k-th of the '/'-separated names; an empty one, or one missing, falls back to the first.
    std::string_view first = names.substr(0, names.find('/'));
    // Each pass drops one name and the slash after it; prefix comes from InsnShape::mandatory,
    // 0..3.
    for (int k = 0; k < prefix; ++k) {
        const size_t slash = names.find('/');
        if (slash == std::string_view::npos) return first;
        names.remove_prefix(slash + 1);
    }
    // substr up to npos takes the rest, so the last name needs no trailing slash.
    std::string_view pick = names.substr(0, names.find('/'));
    return pick.empty() ? first : pick;
}

// The groups and the x87 escapes are tested before the flat table because their ONE_BYTE entries
// are empty.
std::string_view one_byte_name(uint8_t op, uint8_t modrm) {
    const int reg = (modrm >> 3) & 7;
    if (op >= 0x80 && op <= 0x83) return GROUP_ALU[reg];
    if (op == 0xC0 || op == 0xC1 || (op >= 0xD0 && op <= 0xD3)) return GROUP_SHIFT[reg];
    if (op == 0xF6 || op == 0xF7) return GROUP_3[reg];
    if (op == 0xFE || op == 0xFF) return GROUP_FF[reg];
    if (op >= 0xD8 && op <= 0xDF) {
        const int esc = op - 0xD8;
        // Mod other than 3 is a memory operand, named by the reg field alone, whatever rm, SIB or
        // displacement follow.
        if (modrm < 0xC0) return X87_MEMORY[esc][reg];
        // D9 E0..FF has one name per byte: D9 E8 gives index 8, "fld1"; D9 C0..DF still goes by
        // the reg field below.
        if (op == 0xD9 && modrm >= 0xE0) return X87_D9[modrm - 0xE0];
        // DB E2 is named by its exact byte, since its reg field, 4, would pick "fninit" from
        // X87_REGISTER like the other DB E0..E7 bytes.
        if (op == 0xDB && modrm == 0xE2) return "fnclex";
        if (op == 0xDF && modrm == 0xE0) return "fnstsw";
        // Other register forms by row and reg field: DE D9 has reg 3 and reads "fcompp".
        return X87_REGISTER[esc][reg];
    }
    // Every other one-byte opcode by the flat table, whose 16-bit names such as "pusha" stand
    // unless LONG_NAMES already supplied one.
    return ONE_BYTE[op];
}

}  // namespace

// The map picks the table, and each table has its own key: the opcode with ModRM and operand size,
// the mandatory prefix, or the opcode alone.
std::string_view intel_name(const InsnShape& s) {
    std::string_view name;
    switch (s.map) {
    case MAP_ONE:
        // op32 holds in 32-bit segments without 66 and in 16-bit segments with it; then 60 reads
        // "pushad" rather than "pusha". Unlisted opcodes give an empty name and fall through.
        name = s.op32 ? find_named(LONG_NAMES, s.opcode) : "";
        if (name.empty()) name = one_byte_name(s.opcode, s.modrm);
        break;
    // mandatory picks among the slash-separated names: F3 0F 10 has mandatory 2 and reads "movss".
    case MAP_0F: name = by_prefix(TWO_BYTE[s.opcode], s.mandatory); break;
    case MAP_0F38: name = find_named(MAP_0F38_NAMES, s.opcode); break;
    case MAP_0F3A: name = find_named(MAP_0F3A_NAMES, s.opcode); break;
    }
    // Every empty result from any map ends here as the same placeholder.
    return name.empty() ? std::string_view("(undefined)") : name;
}
