'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { loadCatalogue } = require('../lib/catalogue');
const { generateAll, differences } = require('../../tools/devcontent/generate');

const BANK = path.join(__dirname, '..', 'data', 'questions.json');

test('question bank: 6 topics x 3 subtopics x 12 questions, four answers, one right, a third with pictures', () => {
  const cat = loadCatalogue(BANK);
  assert.ok(cat.topics.length >= 6);
  let questions = 0;
  let pictures = 0;
  const ids = new Set();
  for (const t of cat.topics) {
    assert.ok(t.subtopics.length >= 3, t.name);
    for (const s of t.subtopics) {
      assert.ok(s.questions.length >= 12, s.name);
      for (const q of s.questions) {
        questions += 1;
        if (q.img) pictures += 1;
        assert.ok(!ids.has(q._id));
        ids.add(q._id);
        assert.equal(q.answers.length, 4);
        assert.equal(q.answers.filter((a) => a.correct === true).length, 1, q.text);
        assert.equal(new Set(q.answers.map((a) => a._id)).size, 4);
        assert.ok(q.answers.every((a) => typeof a.text === 'string' && !a.text.includes('"')));
      }
    }
  }
  assert.ok(pictures / questions > 0.28 && pictures / questions < 0.4, `${pictures} of ${questions}`);
  // Names come back from paths with blanks written as "_".
  assert.equal(cat.subtopicNamed('Tata_Surya').name, 'Tata Surya');
  assert.equal(cat.topicNamed('Tata_Surya'), null);
});

test('question bank refuses a question without four distinct answers', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bank-'));
  const bad = { topics: [{ name: 'T', icon: 'i.png', banner: 'b.png', bgScreenColor: '1,2,3', bgPanelColor: '1,2,3', subtopics: [{ name: 'S', icon: 's.png', info: 'x', questions: [{ q: 'Q?', a: ['1', '2', '2', '3'] }] }] }] };
  fs.writeFileSync(path.join(dir, 'q.json'), JSON.stringify(bad));
  assert.throws(() => loadCatalogue(path.join(dir, 'q.json')), /repeated answers/);
});

test('committed pictures are what the generator makes', () => {
  const files = generateAll();
  assert.deepEqual(differences(files), []);
  const total = [...files.values()].reduce((n, b) => n + b.length, 0);
  assert.ok(total < 4 * 1024 * 1024);
});
