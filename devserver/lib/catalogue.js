'use strict';
// The question bank and the topic tree, loaded from data/questions.json and checked on load.
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const IMAGE_NAME = /^[a-z0-9_]+\.png$/;

function shortId(text) {
  return crypto.createHash('sha1').update(text).digest('hex').slice(0, 10);
}

function slug(name) {
  return name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '_')
    .replace(/^_+|_+$/g, '');
}

function fail(msg) {
  throw new Error(`question bank: ${msg}`);
}

function requireString(value, what) {
  if (typeof value !== 'string' || value.trim() === '') fail(`${what} must be a non-empty string`);
  return value;
}

// Answer order on the wire: a fixed permutation derived from the question id, so the correct
// answer is not always first and the order does not change between runs.
function orderAnswers(qid, answers) {
  return answers
    .map((a) => ({ a, key: shortId(`${qid}|${a._id}`) }))
    .sort((x, y) => (x.key < y.key ? -1 : x.key > y.key ? 1 : 0))
    .map((x) => x.a);
}

function buildQuestion(raw, subSlug, n) {
  if (raw === null || typeof raw !== 'object') fail(`${subSlug} question ${n} must be an object`);
  const text = requireString(raw.q, `${subSlug} question ${n} text`);
  const img = raw.img === undefined ? '' : raw.img;
  if (typeof img !== 'string' || (img !== '' && !IMAGE_NAME.test(img))) fail(`${subSlug} question ${n} has a bad picture name`);
  if (!Array.isArray(raw.a) || raw.a.length !== 4) fail(`${subSlug} question ${n} needs four answers`);
  const texts = raw.a.map((t, i) => requireString(t, `${subSlug} question ${n} answer ${i}`));
  if (new Set(texts).size !== 4) fail(`${subSlug} question ${n} has repeated answers`);
  const id = `${subSlug}_${String(n).padStart(2, '0')}`;
  const answers = texts.map((t, i) => ({ _id: shortId(`${id}|${t}`), text: t, correct: i === 0 }));
  return { _id: id, text, img, answers: orderAnswers(id, answers) };
}

function loadCatalogue(file) {
  let raw;
  try {
    raw = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (err) {
    fail(`cannot read ${path.basename(file)}: ${err.message}`);
  }
  if (!raw || !Array.isArray(raw.topics)) fail('"topics" must be an array');

  const topics = [];
  const topicByName = new Map();
  const subtopicByName = new Map();
  const questionById = new Map();
  const images = new Set();

  for (const t of raw.topics) {
    const topic = {
      name: requireString(t.name, 'topic name'),
      icon: requireString(t.icon, `${t.name} icon`),
      banner: requireString(t.banner, `${t.name} banner`),
      bgScreenColor: requireString(t.bgScreenColor, `${t.name} bgScreenColor`),
      bgPanelColor: requireString(t.bgPanelColor, `${t.name} bgPanelColor`),
      subtopics: [],
    };
    if (topicByName.has(topic.name) || subtopicByName.has(topic.name)) fail(`name "${topic.name}" is used twice`);
    if (topic.name.includes('_')) fail(`topic "${topic.name}" must not contain "_"`);
    if (!Array.isArray(t.subtopics)) fail(`${topic.name} subtopics must be an array`);
    for (const s of t.subtopics) {
      const name = requireString(s.name, 'subtopic name');
      if (topicByName.has(name) || subtopicByName.has(name)) fail(`name "${name}" is used twice`);
      if (name.includes('_')) fail(`subtopic "${name}" must not contain "_"`);
      const sub = {
        name,
        slug: slug(name),
        topic: topic.name,
        icon: requireString(s.icon, `${name} icon`),
        info: requireString(s.info, `${name} info`),
        questions: [],
      };
      if (!Array.isArray(s.questions)) fail(`${name} questions must be an array`);
      s.questions.forEach((q, i) => {
        const question = buildQuestion(q, sub.slug, i + 1);
        if (question.img) images.add(question.img);
        sub.questions.push(question);
        questionById.set(question._id, question);
      });
      topic.subtopics.push(sub);
      subtopicByName.set(name, sub);
    }
    topics.push(topic);
    topicByName.set(topic.name, topic);
  }

  // Path segments arrive with blanks written as "_".
  const lookup = (map, segment) => {
    if (typeof segment !== 'string') return null;
    return map.get(segment) || map.get(segment.replace(/_/g, ' ')) || null;
  };

  return {
    topics,
    images,
    topicNamed: (segment) => lookup(topicByName, segment),
    subtopicNamed: (segment) => lookup(subtopicByName, segment),
    subtopics: () => [...subtopicByName.values()],
    question: (id) => questionById.get(id) || null,
    // The answer with this id, or null.
    answerOf(questionId, answerId) {
      const q = questionById.get(questionId);
      return (q && q.answers.find((a) => a._id === answerId)) || null;
    },
    isCorrect(questionId, answerId) {
      const a = this.answerOf(questionId, answerId);
      return Boolean(a && a.correct);
    },
  };
}

module.exports = { loadCatalogue, slug };
