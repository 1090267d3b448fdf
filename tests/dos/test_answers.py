"""The buffers DOS services fill hold what DOSBox returns: the probe build
(QNPROBE.EXE) fills each buffer and the guard bytes after it with a pattern
at start and reports at exit how far each service's answers reached. Started
from the deepest current directory DOSBox allows (79 characters: it refuses
a change to one of 80), whose name int 21h function 47h gives in 80 bytes,
a whole installation ends as from a short directory, and no answer reached
a guard byte. (The old 64-byte buffer took 80.)"""

import os
import shutil
import unittest

import dosbox
import scenario

# Eight levels of eight characters and one of seven: 79 characters.
DEEP = ["ABCDEFG%d" % i for i in range(8)] + ["ABCDEFG"]
BUFFERS = ("current directory (47h)", "qualified name (60h)", "search record (4Eh)")


class DeepDirectory(unittest.TestCase):
    def test_deepest_directory_answers_stay_in_their_buffers(self):
        run = scenario.Run(self)
        run.demo(memory=None)
        shutil.copy(os.path.join(scenario.DEMO, "QNPROBE.EXE"), run.work)
        deep = "\\".join(DEEP)
        self.assertEqual(len(deep), 79)
        # A file in it, so that every machine's copy of the drive has it.
        run.put(os.path.join(*DEEP, "KEEP.TXT"), b"")
        # No QUARNEL.INS there could be opened (its full name would be too
        # long for DOSBox): the install directory is typed, the test skipped.
        run.type(" ", "AGREE\r", "\x1b", "D:\\QUARNEL", dosbox.F10)
        # DOSBox takes the last level only as a step from the one above.
        d = run.box.run("D:\\QNPROBE.EXE", before=["D:", "CD \\" + "\\".join(DEEP[:-1]),
                                                  "CD " + DEEP[-1]], timeout=120)
        self.assertFalse(d.timed_out, d.log)
        self.assertEqual(d.code, 0)
        run.assert_release_installed()
        answers = run.answer_reach()
        self.assertIsNotNone(answers, "the probe left no answers in \\QNSTACK.TXT")
        scenario.report("answers", ["%s: %d of %d bytes" % (b, reach, size)
                                    for b, (reach, size) in zip(BUFFERS, answers)], "DOS answers")
        self.assertEqual(len(answers), len(BUFFERS))
        for what, (reach, size) in zip(BUFFERS, answers):
            self.assertLessEqual(reach, size, what + ": past its buffer, into the guard")
        # The directory and its zero byte came back whole.
        self.assertEqual(answers[0][0], len(deep) + 1)


if __name__ == "__main__":
    unittest.main()
