#!/usr/bin/env python3
"""Writes the benchmark corpora of this folder (run it from anywhere).

Every corpus is a small sentence grammar: a sentence pattern, noun phrases,
verb phrases and word patterns spelled letter by letter, so that New sentences
are explained by alignments several levels deep."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

NOUNS = ["cat", "dog", "mat", "hat", "rat", "bat", "cow", "pig", "hen", "fox",
         "owl", "ant", "bee", "elk", "yak", "emu", "ram", "ewe", "cod", "eel",
         "boy", "girl", "man", "king", "queen", "bird", "fish", "frog", "lamb", "mole",
         "crab", "deer", "duck", "goat", "hare", "lion", "mule", "newt", "seal", "wolf"]
VERBS = ["sat", "ran", "saw", "ate", "hid", "dug", "met", "hit", "won", "led",
         "fed", "got", "had", "lit", "put", "set", "cut", "bit", "lay", "sang"]
DETS = ["the", "a", "one", "some"]
GRAMMAR80_SENTENCES = 96
HEAVY_SENTENCES = 1


def spell(word):
    return " ".join(word)


def grammar(n_nouns, n_verbs, n_dets=2):
    old = ["(S NP #NP V #V NP #NP #S)*4", "(S NP #NP V #V #S)*2", "(NP D #D N #N #NP)*8"]
    for i, d in enumerate(DETS[:n_dets]):
        old.append("(D %d %s #D)*%d" % (i, spell(d), 4 - min(i, 3)))
    for i, n in enumerate(NOUNS[:n_nouns]):
        old.append("(N %d %s #N)*%d" % (i, spell(n), 1 + (i % 3)))
    for i, v in enumerate(VERBS[:n_verbs]):
        old.append("(V %d %s #V)*%d" % (i, spell(v), 1 + (i % 2)))
    return old


def sentence(det, noun, verb, det2=None, noun2=None):
    words = [det, noun, verb] + ([det2, noun2] if det2 else [])
    return "(" + " ".join(spell(w) for w in words) + ")"


def write(name, new, old):
    text = "[\n  [ " + "\n    ".join(new) + " ]\n  [\n    " + "\n    ".join(old) + "\n  ]\n]\n"
    assert len(text) <= 10000, (name, len(text))
    with open(os.path.join(HERE, name + ".corpus.txt"), "w") as f:
        f.write(text)


# A larger grammar for the heavier cases: adjectives and prepositional phrases,
# longer words, and enough New sentences to come near the corpus size limit.
NOUNS80 = ["caterpillar", "elephant", "kangaroo", "crocodile", "butterfly", "penguin",
           "squirrel", "tortoise", "dolphin", "giraffe", "hedgehog", "flamingo",
           "mosquito", "scorpion", "antelope", "buffalo", "porcupine", "chameleon",
           "woodpecker", "nightingale", "salamander", "grasshopper", "armadillo",
           "wolverine", "albatross", "cockatoo", "jellyfish", "ladybird", "mongoose",
           "platypus", "reindeer", "sparrow", "pelican", "lobster", "octopus", "walrus"]
VERBS80 = ["admired", "followed", "noticed", "painted", "visited", "watched",
           "answered", "carried", "defended", "embraced", "frightened", "greeted",
           "imitated", "jostled", "remembered", "surprised", "tickled", "questioned",
           "rescued"]
ADJS80 = ["little", "enormous", "curious", "friendly", "sleepy", "hungry",
          "nervous", "graceful", "ancient", "cheerful"]
PREPS80 = ["beside", "behind", "beneath", "towards"]


def grammar80():
    old = ["(S NP #NP V #V NP #NP #S)*6", "(S NP #NP V #V #S)*2",
           "(S NP #NP V #V NP #NP PP #PP #S)*3", "(S NP #NP V #V PP #PP #S)*2",
           "(NP D #D N #N #NP)*9", "(NP D #D A #A N #N #NP)*6", "(PP P #P NP #NP #PP)*5"]
    for i, d in enumerate(["the", "a", "one", "every"]):
        old.append("(D %d %s #D)*%d" % (i, spell(d), 4 - i))
    for i, p in enumerate(PREPS80):
        old.append("(P %d %s #P)*%d" % (i, spell(p), 1 + (i % 2)))
    for i, a in enumerate(ADJS80):
        old.append("(A %d %s #A)*%d" % (i, spell(a), 1 + (i % 3)))
    for i, n in enumerate(NOUNS80):
        old.append("(N %d %s #N)*%d" % (i, spell(n), 1 + (i % 3)))
    for i, v in enumerate(VERBS80):
        old.append("(V %d %s #V)*%d" % (i, spell(v), 1 + (i % 2)))
    return old


def sentences80(count):
    out = []
    for k in range(count):
        words = ["the", NOUNS80[(3 * k) % len(NOUNS80)], VERBS80[k % len(VERBS80)]]
        if k % 3 != 2:
            words += ["a", ADJS80[k % len(ADJS80)], NOUNS80[(5 * k + 1) % len(NOUNS80)]]
        if k % 4 == 1:
            words += [PREPS80[k % len(PREPS80)], "the", NOUNS80[(7 * k + 2) % len(NOUNS80)]]
        out.append("(" + " ".join(spell(w) for w in words) + ")")
    return out


def main():
    write("small", [sentence("the", "cat", "sat")], grammar(3, 2))
    write("grammar40", [sentence("the", "dog", "saw", "a", "cat"),
                        sentence("a", "fox", "ate", "the", "hen"),
                        sentence("the", "owl", "hid"),
                        sentence("a", "king", "met", "the", "queen")], grammar(28, 10))
    long_new = "(" + " ".join(spell(w) for w in
                             ["the", "cat", "sat", "the", "dog", "ran", "a", "fox", "hid",
                              "the", "hen", "ate", "a", "rat", "dug", "the", "owl", "saw",
                              "a", "bee"]) + ")"
    write("long", [long_new], grammar(12, 8))
    for n in (20, 40, 80):
        nouns, verbs = {20: (12, 4), 40: (28, 10), 80: (40, 20)}[n]
        old = grammar(nouns, verbs, 4)
        # Pad to exactly n Old patterns with more determiner-like patterns.
        i = 0
        while len(old) < n:
            old.append("(X %d %s #X)" % (i, spell("q%dz" % i)))
            i += 1
        write("scale%d" % n, [sentence("the", "dog", "saw", "a", "cat")], old[:n])

    write("grammar80", sentences80(GRAMMAR80_SENTENCES), grammar80())
    write("grammar80x", sentences80(16), grammar80())
    write("heavy", sentences80(HEAVY_SENTENCES), grammar80())
    # Identical symbols: every pair of them matches with the same score.
    write("identical", ["(" + " ".join(["x"] * 12) + ")"],
          ["(I %d " % i + " ".join(["x"] * 30) + " #I)" for i in range(6)])


main()
