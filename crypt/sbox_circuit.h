// The AES S-box and its inverse as Boolean circuits of AND and XOR gates, one gate per line,
// for any word type: a byte, a 64-bit word of bit planes, or a vector of words.
#pragma once

#include <cstdint>

#include "crypt/bit_planes.h"

// The S-box and its inverse as circuits of 114 and 118 AND and XOR gates, where the tower above
// needs about 150. The middle is Boyar and Peralta's circuit of depth 16 ("A depth-16 circuit
// for the AES S-box", 2011): nine products of pairs of t signals, whose sums m20..m23 are an
// element of GF(16) that m24..m45 invert, and eighteen products of the inverse with the same t
// signals (m46..m63). The t signals and the sums are linear in the input byte and the first
// products; the output is linear in the last eighteen products. For the S-box the linear parts
// are shorter programs for the published maps (36 XORs for the t signals and the sums, 29 for
// the output, where the paper has 41 and 38); for the inverse S-box the maps are the published
// ones composed with the inverse of the affine map A (24 XORs for the t signals, 31 for the
// output). These programs were found with Boyar and Peralta's greedy heuristic for short linear
// programs; a compile-time check (aes_sbox.cpp) holds them to the algebra.
//
// Input u0 is bit 7 of the byte and u7 bit 0; output s0 likewise. The affine constant 0x63 is
// left out of the S-box (the published circuit adds it with four XNORs), so that it maps zero
// to zero; each caller adds the constant where it costs least. The inverse S-box takes it off
// its input first.
constexpr uint8_t SBOX_CONSTANT = 0x63;

// The nine pairs of factors of the middle: t signals, or for d an input bit.
template <typename W>
struct SboxFactors {
    W t1, t2, t3, t4, t6, t8, t9, t10, t13, t15, t16, t17, t19, t20, t22, t23, t27, d;
};

template <typename W>
struct SboxFirstProducts {
    W m1, m2, m4, m6, m7, m9, m11, m12, m14;
};

// The eight output bits are sums of these eighteen products.
template <typename W>
struct SboxProducts {
    W m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63;
};

template <typename W>
constexpr SboxFirstProducts<W> first_products(const SboxFactors<W>& f) {
    const W m1 = f.t13 & f.t6;
    const W m2 = f.t23 & f.t8;
    const W m4 = f.t19 & f.d;
    const W m6 = f.t3 & f.t16;
    const W m7 = f.t22 & f.t9;
    const W m9 = f.t20 & f.t17;
    const W m11 = f.t1 & f.t15;
    const W m12 = f.t4 & f.t27;
    const W m14 = f.t2 & f.t10;
    return {m1, m2, m4, m6, m7, m9, m11, m12, m14};
}

// The element m20..m23 of GF(16) inverted, and its inverse multiplied with the factors.
template <typename W>
constexpr SboxProducts<W> inverse_products(const SboxFactors<W>& f, W m20, W m21, W m22, W m23) {
    const W m24 = m22 ^ m23;
    const W m25 = m22 & m20;
    const W m26 = m21 ^ m25;
    const W m27 = m20 ^ m21;
    const W m28 = m23 ^ m25;
    const W m29 = m28 & m27;
    const W m30 = m26 & m24;
    const W m31 = m20 & m23;
    const W m32 = m27 & m31;
    const W m33 = m27 ^ m25;
    const W m34 = m21 & m22;
    const W m35 = m24 & m34;
    const W m36 = m24 ^ m25;
    const W m37 = m21 ^ m29;
    const W m38 = m32 ^ m33;
    const W m39 = m23 ^ m30;
    const W m40 = m35 ^ m36;
    const W m41 = m38 ^ m40;
    const W m42 = m37 ^ m39;
    const W m43 = m37 ^ m38;
    const W m44 = m39 ^ m40;
    const W m45 = m42 ^ m41;
    const W m46 = m44 & f.t6;
    const W m47 = m40 & f.t8;
    const W m48 = m39 & f.d;
    const W m49 = m43 & f.t16;
    const W m50 = m38 & f.t9;
    const W m51 = m37 & f.t17;
    const W m52 = m42 & f.t15;
    const W m53 = m45 & f.t27;
    const W m54 = m41 & f.t10;
    const W m55 = m44 & f.t13;
    const W m56 = m40 & f.t23;
    const W m57 = m39 & f.t19;
    const W m58 = m43 & f.t3;
    const W m59 = m38 & f.t22;
    const W m60 = m37 & f.t20;
    const W m61 = m42 & f.t1;
    const W m62 = m45 & f.t4;
    const W m63 = m41 & f.t2;
    return {m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63};
}

// `keep` masks the element to invert: where it is zero the outputs are zero, whatever the
// inputs. The sums m20..m23 of the first products are formed together with the t signals
// (36 XORs for both where the paper has 27 + 14).
template <typename W>
constexpr PlanesOf<W> sbox_circuit(const PlanesOf<W>& in, W keep) {
    const W u0 = in[7];
    const W u1 = in[6];
    const W u2 = in[5];
    const W u3 = in[4];
    const W u4 = in[3];
    const W u5 = in[2];
    const W u6 = in[1];
    const W u7 = in[0];
    const W a1 = u4 ^ u6;
    const W t1 = u0 ^ u3;
    const W a2 = u1 ^ u2;
    const W a3 = u5 ^ a1;
    const W t9 = u7 ^ a2;
    const W t16 = u2 ^ a3;
    const W t6 = a1 ^ t1;
    const W t3 = u0 ^ u6;
    const W t4 = u3 ^ u5;
    const W t15 = a2 ^ t16;
    const W t22 = u6 ^ t9;
    const W t2 = t1 ^ t4;
    const W t27 = t16 ^ t6;
    const W t17 = u7 ^ t15;
    const W t8 = u7 ^ t6;
    const W t20 = t3 ^ t22;
    const W t19 = u3 ^ t9;
    const W t13 = t3 ^ t4;
    const W t23 = t22 ^ t2;
    const W t10 = a2 ^ t6;
    const SboxFactors<W> f = {t1, t2, t3, t4, t6, t8, t9, t10, t13, t15, t16, t17, t19, t20, t22, t23, t27, u7};

    const auto [m1, m2, m4, m6, m7, m9, m11, m12, m14] = first_products(f);
    const W n1 = m11 ^ t16;
    const W n2 = m6 ^ n1;
    const W n3 = m1 ^ n1;
    const W n4 = m9 ^ n2;
    const W n5 = u0 ^ m14;
    const W n6 = t1 ^ n3;
    const W m23 = n4 ^ n5;
    const W n7 = m12 ^ n2;
    const W n8 = t3 ^ n7;
    const W m22 = m7 ^ n8;
    const W n9 = m4 ^ n6;
    const W n10 = n5 ^ n9;
    const W m21 = u1 ^ n10;
    const W n11 = m2 ^ m12;
    const W n12 = a2 ^ n11;
    const W m20 = n6 ^ n12;

    const W e0 = m20 & keep;
    const W e1 = m21 & keep;
    const W e2 = m22 & keep;
    const W e3 = m23 & keep;
    const auto [m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63] =
        inverse_products(f, e0, e1, e2, e3);
    const W l0 = m61 ^ m62;
    const W l1 = m56 ^ l0;
    const W l2 = m55 ^ l1;
    const W l3 = m54 ^ m58;
    const W l4 = m50 ^ l2;
    const W l5 = m46 ^ m49;
    const W l6 = m51 ^ l0;
    const W l7 = m48 ^ l5;
    const W l8 = m47 ^ l4;
    const W l9 = m50 ^ m53;
    const W l10 = m52 ^ l9;
    const W l11 = m59 ^ l6;
    const W l12 = m60 ^ l7;
    const W l13 = l3 ^ l9;
    const W l14 = l12 ^ l13;
    const W l15 = m49 ^ l10;
    const W s3 = l5 ^ l8;
    const W s0 = l2 ^ l15;
    const W l16 = m57 ^ l1;
    const W l17 = m58 ^ l11;
    const W l18 = m63 ^ l14;
    const W l19 = m48 ^ l8;
    const W s5 = l14 ^ l16;
    const W l20 = m61 ^ l18;
    const W s7 = l7 ^ l17;
    const W s6 = l11 ^ l13;
    const W s2 = l15 ^ l20;
    const W s1 = l15 ^ s3;
    const W s4 = m51 ^ l19;
    return {s7, s6, s5, s4, s3, s2, s1, s0};
}

// The inverse S-box without the constant: y = S^-1(x + 0x63). The sums m20..m23 as published.
template <typename W>
constexpr PlanesOf<W> inv_sbox_circuit(const PlanesOf<W>& in) {
    const W u0 = in[7];
    const W u1 = in[6];
    const W u2 = in[5];
    const W u3 = in[4];
    const W u4 = in[3];
    const W u5 = in[2];
    const W u6 = in[1];
    const W u7 = in[0];
    const W t22 = u1 ^ u3;
    const W a1 = u6 ^ u7;
    const W t1 = u3 ^ u4;
    const W t19 = t22 ^ a1;
    const W t2 = u0 ^ u1;
    const W t17 = u2 ^ t19;
    const W a2 = u0 ^ u5;
    const W t15 = t19 ^ a2;
    const W t24 = u4 ^ u7;
    const W t10 = t2 ^ t24;
    const W t9 = u7 ^ t1;
    const W t27 = t15 ^ t10;
    const W t16 = t17 ^ t9;
    const W t13 = a1 ^ t2;
    const W t8 = u0 ^ t22;
    const W t23 = u0 ^ u3;
    const W t20 = t1 ^ t19;
    const W t14 = t1 ^ t15;
    const W d = t17 ^ t15;
    const W t6 = t27 ^ t16;
    const W t3 = t22 ^ t20;
    const W t25 = u2 ^ t1;
    const W t4 = t13 ^ t3;
    const W t26 = u6 ^ t17;
    const SboxFactors<W> f = {t1, t2, t3, t4, t6, t8, t9, t10, t13, t15, t16, t17, t19, t20, t22, t23, t27, d};

    const W m1 = t13 & t6;
    const W m2 = t23 & t8;
    const W m3 = t14 ^ m1;
    const W m4 = t19 & d;
    const W m5 = m4 ^ m1;
    const W m6 = t3 & t16;
    const W m7 = t22 & t9;
    const W m8 = t26 ^ m6;
    const W m9 = t20 & t17;
    const W m10 = m9 ^ m6;
    const W m11 = t1 & t15;
    const W m12 = t4 & t27;
    const W m13 = m12 ^ m11;
    const W m14 = t2 & t10;
    const W m15 = m14 ^ m11;
    const W m16 = m3 ^ m2;
    const W m17 = m5 ^ t24;
    const W m18 = m8 ^ m7;
    const W m19 = m10 ^ m15;

    const W m20 = m16 ^ m13;
    const W m21 = m17 ^ m15;
    const W m22 = m18 ^ m13;
    const W m23 = m19 ^ t25;
    const auto [m46, m47, m48, m49, m50, m51, m52, m53, m54, m55, m56, m57, m58, m59, m60, m61, m62, m63] =
        inverse_products(f, m20, m21, m22, m23);
    const W l0 = m52 ^ m61;
    const W l1 = m58 ^ l0;
    const W l2 = m62 ^ l1;
    const W l3 = m59 ^ l2;
    const W l4 = m54 ^ l3;
    const W l5 = m48 ^ l4;
    const W l6 = m49 ^ m50;
    const W l7 = m56 ^ l5;
    const W l8 = m51 ^ l4;
    const W l9 = m55 ^ m63;
    const W l10 = m53 ^ l3;
    const W l11 = m46 ^ l8;
    const W l12 = m50 ^ l11;
    const W l13 = m57 ^ l7;
    const W l14 = m47 ^ l6;
    const W l15 = m60 ^ l14;
    const W s6 = l6 ^ l10;
    const W s3 = m46 ^ l5;
    const W s5 = m47 ^ l12;
    const W s0 = m49 ^ l8;
    const W l16 = m61 ^ l9;
    const W s7 = m57 ^ l16;
    const W l17 = l13 ^ l15;
    const W s2 = m59 ^ l17;
    const W l18 = m52 ^ l2;
    const W l19 = l17 ^ l18;
    const W s1 = s7 ^ l19;
    const W l20 = l10 ^ l12;
    const W l21 = l13 ^ l20;
    const W l22 = m62 ^ l21;
    const W s4 = m63 ^ l22;
    return {s7, s6, s5, s4, s3, s2, s1, s0};
}

// The whole S-box and its inverse on bit planes, 0x63 as the complement of planes 0, 1, 5, 6.
template <typename W>
constexpr PlanesOf<W> with_constant(PlanesOf<W> q) {
    for (int j = 0; j < 8; ++j) q[j] ^= splat<W>(SBOX_CONSTANT >> j);
    return q;
}

template <typename W>
constexpr PlanesOf<W> sub_bytes(const PlanesOf<W>& q) {
    return with_constant(sbox_circuit(q, splat<W>(1)));
}

template <typename W>
constexpr PlanesOf<W> inv_sub_bytes(const PlanesOf<W>& q) {
    return inv_sbox_circuit(with_constant(q));
}
