(function () {
  'use strict';
  const data = JSON.parse(document.getElementById('run-data').textContent);
  const SVG = 'http://www.w3.org/2000/svg';
  // The colours of draw: its hand-picked ones, then hues a golden angle apart
  // at three lightnesses in turn.
  const palette = data.palette;
  const colour = k => k < palette.length ? palette[k]
      : 'hsl(' + ((k * 137.508) % 360).toFixed(3) + ',65%,' + [38, 55, 70][k % 3] + '%)';
  // Past the hand-picked colours, hues come close to earlier ones: such
  // communities are drawn with a dark outline as well.
  const outlined = k => k >= palette.length;
  // A consensus cover fades the communities that few of its runs found.
  const consensus = data.consensus || null;
  const faint = k => consensus ? (0.25 + 0.75 * consensus.shares[k]).toFixed(2) : '1';
  const element = (name, attributes, parent) => {
    const node = document.createElementNS(SVG, name);
    for (const key in attributes) node.setAttribute(key, attributes[key]);
    if (parent) parent.appendChild(node);
    return node;
  };
  const html = (name, text, parent) => {
    const node = document.createElement(name);
    if (text !== undefined) node.textContent = text;
    if (parent) parent.appendChild(node);
    return node;
  };
  const nameOf = v => data.names ? data.names[v] : String(v);
  // The largest of many values (a spread of them all would overflow the stack).
  const maxOf = values => values.reduce((a, b) => (b > a ? b : a), -Infinity);
  const minOf = values => values.reduce((a, b) => (b < a ? b : a), Infinity);
  const fixed = (x, digits) => x === null || x === undefined ? '–' : Number(x).toFixed(digits);

  // Communities: their members from the nodes' memberships.
  const communityCount = data.communities.length;
  const members = Array.from({length: communityCount}, () => []);
  data.member.forEach((list, v) => list.forEach(k => members[k].push(v)));

  // Title, facts, footer.
  document.getElementById('title').textContent = 'varnok: ' + data.title;
  const facts = document.getElementById('facts');
  const fact = text => html('span', text, facts);
  fact(data.nodeCount + ' nodes, ' + data.edgeCount + ' edges');
  fact(communityCount + ' communities');
  if (consensus) {
    fact('the consensus of ' + consensus.runs + ' runs: a community is shown fainter the fewer runs found it');
    if (consensus.agreement !== undefined) {
      fact('the ' + consensus.compared + ' runs agree at a median ONMI of ' + consensus.agreement.toFixed(3) +
           consensus.drawn + ' (1: the same communities)');
    }
    if (consensus.large) fact('warning: a community holds more than half of the nodes; most runs may have merged ' +
                              'true communities into one');
    consensus.warnings.forEach(warning => fact('warning: ' + warning));
  }
  const run = data.run || {};
  if (run.generations !== undefined) fact(run.generations + ' generations');
  if (run.fitness !== undefined) fact('best fitness ' + fixed(run.fitness, 6));
  if (run.q !== undefined) {
    // q is the report's second score, never used by the search.
    fact('q ' + fixed(run.q, 6) + ' (modularity of the link communities: more edges inside them than chance ' +
         'gives is higher; the search does not aim at it)');
  }
  if (run.time_ms !== undefined) fact('search ' + (run.time_ms / 1000).toFixed(1) + ' s');
  if (run.seed !== undefined) fact('seed ' + run.seed);
  if (run.parameters !== undefined) {
    // The six values of the parameter file, by name.
    const [mode, limit, crossover, mutation, population, method] = String(run.parameters).split(/\s+/);
    const methods = {'1': 'partition density', '2': 'link-density balance', '3': 'partition-density balance'};
    fact((mode === '0' ? 'generation limit ' + limit : 'until converged') + ', population ' + population +
         ', crossover ' + crossover + ', mutation ' + mutation + ', method ' + method +
         (methods[method] ? ' (' + methods[method] + ')' : ''));
  }
  document.getElementById('footer').textContent =
      'Made by varnok-tools report ' + data.version + ' from ' + data.title + '.';

  // The drawing.
  const drawing = document.getElementById('drawing');
  const view = document.getElementById('view');
  const drawn = data.drawn;
  // The layout's own square, stretched to fill the picture (the aspect kept).
  const spanOf = values => [minOf(values), maxOf(values)];
  const [xLow, xHigh] = drawn.x.length ? spanOf(drawn.x) : [0, 1];
  const [yLow, yHigh] = drawn.y.length ? spanOf(drawn.y) : [0, 1];
  const extent = Math.max(xHigh - xLow, yHigh - yLow, 1e-9);
  const place = i => [30 + (drawn.x[i] - xLow) / extent * 940 + (940 - (xHigh - xLow) / extent * 940) / 2,
                      30 + (drawn.y[i] - yLow) / extent * 940 + (940 - (yHigh - yLow) / extent * 940) / 2];
  const radius = Math.max(2, Math.min(9, 180 / Math.sqrt(Math.max(1, drawn.nodes.length))));
  const edgeLayer = document.getElementById('edges');
  const nodeLayer = document.getElementById('nodes');
  edgeLayer.setAttribute('stroke-width', Math.max(0.4, radius / 4).toFixed(2));
  const edgeElements = [];
  for (let e = 0; e < drawn.edges.length; e += 2) {
    const a = drawn.edges[e], b = drawn.edges[e + 1];
    const va = drawn.nodes[a], vb = drawn.nodes[b];
    const shared = data.member[va].filter(k => data.member[vb].includes(k));
    const [x1, y1] = place(a), [x2, y2] = place(b);
    const line = element('line', {class: 'edge', x1: x1.toFixed(1), y1: y1.toFixed(1), x2: x2.toFixed(1),
        y2: y2.toFixed(1), stroke: shared.length === 1 ? colour(shared[0]) : '#c8c8c8'}, edgeLayer);
    line.dataset.a = va;
    line.dataset.b = vb;
    edgeElements.push(line);
  }
  const info = document.getElementById('info');
  const describe = v => {
    const list = data.member[v];
    return nameOf(v) + ' (node ' + v + '): ' + (list.length === 0 ? 'in no community'
        : list.length === 1 ? 'community ' + (list[0] + 1)
        : 'communities ' + list.map(k => k + 1).join(', '));
  };
  const nodeElements = [];
  drawn.nodes.forEach((v, i) => {
    const [x, y] = place(i);
    const list = data.member[v];
    let shape;
    if (list.length <= 1) {
      shape = element('circle', {class: 'node', cx: x.toFixed(1), cy: y.toFixed(1), r: radius.toFixed(1),
          fill: list.length ? colour(list[0]) : '#9a9a9a', 'fill-opacity': list.length ? faint(list[0]) : '1',
          stroke: list.length && outlined(list[0]) ? '#333' : 'white',
          'stroke-width': list.length && outlined(list[0]) ? 1.2 : 0.5}, nodeLayer);
    } else {
      // A pie: one equal slice per community, from twelve o'clock.
      shape = element('g', {class: 'node'}, nodeLayer);
      const slice = 2 * Math.PI / list.length;
      list.forEach((k, s) => {
        const from = -Math.PI / 2 + s * slice, to = from + slice;
        element('path', {fill: colour(k), 'fill-opacity': faint(k), stroke: 'white', 'stroke-width': 0.5,
            d: 'M' + x.toFixed(1) + ' ' + y.toFixed(1) +
               'L' + (x + radius * Math.cos(from)).toFixed(2) + ' ' + (y + radius * Math.sin(from)).toFixed(2) +
               'A' + radius.toFixed(1) + ' ' + radius.toFixed(1) + ' 0 ' + (slice > Math.PI ? 1 : 0) + ' 1 ' +
               (x + radius * Math.cos(to)).toFixed(2) + ' ' + (y + radius * Math.sin(to)).toFixed(2) + 'Z'}, shape);
      });
    }
    shape.dataset.id = v;
    element('title', {}, shape).textContent = describe(v);
    shape.addEventListener('mouseenter', () => { info.textContent = describe(v); });
    nodeElements.push(shape);
  });
  // Names where they fit: those of the largest hubs always, the others once
  // zoomed in far enough for them not to cover each other.
  const kHubNames = 30;
  const nameElements = [];
  const nameLayer = document.getElementById('names');
  const byDegree = drawn.nodes.map((v, i) => i).sort((a, b) => data.degree[drawn.nodes[b]] - data.degree[drawn.nodes[a]] || a - b);
  byDegree.forEach((i, rank) => {
    const [x, y] = place(i);
    const label = element('text', {x: (x + radius + 1).toFixed(1), y: (y + 3).toFixed(1),
        'font-size': Math.max(6, radius * 1.6).toFixed(1)}, nameLayer);
    label.textContent = nameOf(drawn.nodes[i]);
    label.dataset.id = drawn.nodes[i];
    if (rank >= kHubNames) label.classList.add('minor');
    nameElements.push(label);
  });
  const note = document.getElementById('drawn-note');
  note.textContent = drawn.whole ? '' : 'The network has ' + data.nodeCount + ' nodes: shown are the ' +
      drawn.communitiesShown + ' largest communities (' + drawn.nodes.length + ' nodes) and the edges among them.';

  // Picking a community out: its members and the edges among them stay, the rest greys.
  let chosen = -1;
  const legendItems = [];
  const choose = k => {
    chosen = chosen === k ? -1 : k;
    const inChosen = v => chosen < 0 || data.member[v].includes(chosen);
    nodeElements.forEach(shape => {
      const v = Number(shape.dataset.id);
      shape.classList.toggle('dim', !inChosen(v));
      shape.classList.toggle('hl', chosen >= 0 && inChosen(v));
    });
    edgeElements.forEach(line => {
      const keep = inChosen(Number(line.dataset.a)) && inChosen(Number(line.dataset.b));
      line.classList.toggle('dim', !keep);
    });
    legendItems.forEach(item => item.classList.toggle('chosen', Number(item.dataset.community) === chosen));
    discs.forEach(disc => disc.classList.toggle('chosen', Number(disc.dataset.community) === chosen));
    // A community picked out shows its members' names.
    nameElements.forEach(label => label.classList.toggle('member', chosen >= 0 && inChosen(Number(label.dataset.id))));
    renderTable();
    info.textContent = chosen < 0 ? 'Click a community to pick it out.'
        : 'Community ' + (chosen + 1) + ': ' + members[chosen].length + ' nodes.';
  };
  const legend = document.getElementById('legend');
  const byLegendSize = Array.from({length: communityCount}, (_, k) => k)
      .sort((a, b) => members[b].length - members[a].length || a - b).slice(0, 200);
  byLegendSize.forEach(k => {
    const item = html('li', undefined, legend);
    item.dataset.community = k;
    const swatch = html('span', undefined, item);
    swatch.className = 'swatch';
    swatch.style.background = colour(k);
    swatch.style.opacity = faint(k);
    if (outlined(k)) swatch.style.outline = '1px solid #333';
    item.appendChild(document.createTextNode('community ' + (k + 1) + ': ' + members[k].length + ' nodes' +
        (consensus ? ', found by ' + Math.round(100 * consensus.shares[k]) + ' % of the runs' : '')));
    item.addEventListener('click', () => choose(k));
    legendItems.push(item);
  });
  if (communityCount > byLegendSize.length) html('li', 'and ' + (communityCount - byLegendSize.length) +
      ' smaller ones (see the table)', legend).className = 'hint';
  // The grey nodes: those in no community, named so that nobody takes them for one.
  const loose = data.member.reduce((count, list) => count + (list.length === 0 ? 1 : 0), 0);
  if (loose > 0) {
    const item = html('li', undefined, legend);
    item.className = 'loose';
    const swatch = html('span', undefined, item);
    swatch.className = 'swatch';
    swatch.style.background = '#9a9a9a';
    item.appendChild(document.createTextNode(loose + (loose === 1 ? ' node' : ' nodes') + ' in no community (grey)'));
  }

  // The community map: a disc per community (its area by its nodes), a link
  // where two share nodes (its width by how many). Networks of more than
  // kMapAbove nodes open on it; a disc opens its community in the drawing.
  const kMapAbove = 500;
  const mapLayer = document.getElementById('map');
  const discs = [];
  {
    const map = data.map;
    const [mxLow, mxHigh] = map.x.length ? spanOf(map.x) : [0, 1];
    const [myLow, myHigh] = map.y.length ? spanOf(map.y) : [0, 1];
    const mapExtent = Math.max(mxHigh - mxLow, myHigh - myLow, 1e-9);
    const at = k => [80 + (map.x[k] - mxLow) / mapExtent * 840, 80 + (map.y[k] - myLow) / mapExtent * 840];
    const biggest = Math.max(1, maxOf(members.map(m => m.length)));
    const discRadius = k => Math.max(2.5, 70 * Math.sqrt(members[k].length / biggest) /
                                          Math.max(1, Math.sqrt(communityCount / 40)));
    let mostShared = 1;
    for (let l = 2; l < map.links.length; l += 3) mostShared = Math.max(mostShared, map.links[l]);
    for (let l = 0; l < map.links.length; l += 3) {
      const [x1, y1] = at(map.links[l]), [x2, y2] = at(map.links[l + 1]);
      element('line', {class: 'link', x1: x1.toFixed(1), y1: y1.toFixed(1), x2: x2.toFixed(1), y2: y2.toFixed(1),
          'stroke-width': (0.5 + 5 * map.links[l + 2] / mostShared).toFixed(2)}, mapLayer);
    }
    const bySize = Array.from({length: communityCount}, (_, k) => k).sort((a, b) => members[b].length - members[a].length);
    for (const k of bySize) {  // the small ones on top, so that each can be clicked
      const [x, y] = at(k);
      const disc = element('circle', {class: 'disc', cx: x.toFixed(1), cy: y.toFixed(1),
          r: discRadius(k).toFixed(1), fill: colour(k), 'fill-opacity': faint(k),
          stroke: outlined(k) ? '#333' : 'none', 'stroke-width': 1.2}, mapLayer);
      disc.dataset.community = k;
      element('title', {}, disc).textContent = 'community ' + (k + 1) + ': ' + members[k].length + ' nodes';
      disc.addEventListener('click', event => { event.stopPropagation(); openCommunity(k); });
      discs.push(disc);
    }
  }
  const viewNote = document.getElementById('view-note');
  let showingMap = false;
  const showMap = onMap => {
    showingMap = onMap;
    mapLayer.style.display = onMap ? '' : 'none';
    edgeLayer.style.display = nodeLayer.style.display = nameLayer.style.display = onMap ? 'none' : '';
    document.getElementById('marks').style.display = onMap ? 'none' : '';
    document.getElementById('show-map').disabled = onMap;
    document.getElementById('show-nodes').disabled = !onMap;
    viewNote.textContent = onMap ? 'a disc a community; click one to open it in the drawing' : '';
    box = [0, 0, 1000, 1000];
    setBox();
  };
  function openCommunity(k) {
    showMap(false);
    if (chosen !== k) choose(k);
    // Zoomed to the community's drawn nodes; the others stay, faded.
    const inside = drawn.nodes.map((v, i) => [v, i]).filter(([v]) => data.member[v].includes(k)).map(([, i]) => place(i));
    if (inside.length === 0) {
      viewNote.textContent = 'community ' + (k + 1) + ' is not among the communities drawn';
      return;
    }
    const xs = inside.map(p => p[0]), ys = inside.map(p => p[1]);
    const side = Math.max(60, maxOf(xs) - minOf(xs), maxOf(ys) - minOf(ys)) * 1.3;
    box = [(minOf(xs) + maxOf(xs)) / 2 - side / 2, (minOf(ys) + maxOf(ys)) / 2 - side / 2, side, side];
    setBox();
    viewNote.textContent = 'community ' + (k + 1) + ': ' + members[k].length + ' nodes (back with the map button)';
  }
  document.getElementById('show-map').addEventListener('click', () => showMap(true));
  document.getElementById('show-nodes').addEventListener('click', () => showMap(false));

  // Zoom and pan, by the view box.
  let box = [0, 0, 1000, 1000];
  // All names show once the view holds some 150 nodes or fewer.
  const setBox = () => {
    drawing.setAttribute('viewBox', box.map(x => x.toFixed(2)).join(' '));
    nameLayer.classList.toggle('zoomed', box[2] < 1000 * Math.sqrt(150 / Math.max(150, drawn.nodes.length)));
  };
  const toDrawing = event => {
    const rect = drawing.getBoundingClientRect();
    return [box[0] + (event.clientX - rect.left) / rect.width * box[2],
            box[1] + (event.clientY - rect.top) / rect.height * box[3]];
  };
  drawing.addEventListener('wheel', event => {
    event.preventDefault();
    const [px, py] = toDrawing(event);
    const factor = event.deltaY < 0 ? 0.8 : 1.25;
    const width = Math.min(4000, Math.max(20, box[2] * factor));
    const scale = width / box[2];
    box = [px - (px - box[0]) * scale, py - (py - box[1]) * scale, width, width];
    setBox();
  }, {passive: false});
  let dragFrom = null;
  drawing.addEventListener('pointerdown', event => {
    dragFrom = [event.clientX, event.clientY, box[0], box[1]];
    drawing.classList.add('panning');
  });
  window.addEventListener('pointermove', event => {
    if (!dragFrom) return;
    const rect = drawing.getBoundingClientRect();
    box[0] = dragFrom[2] - (event.clientX - dragFrom[0]) / rect.width * box[2];
    box[1] = dragFrom[3] - (event.clientY - dragFrom[1]) / rect.height * box[3];
    setBox();
  });
  window.addEventListener('pointerup', () => { dragFrom = null; drawing.classList.remove('panning'); });
  drawing.addEventListener('dblclick', () => { box = [0, 0, 1000, 1000]; setBox(); });
  showMap(data.nodeCount > kMapAbove);

  // The table: sortable by any column, a page at a time.
  const hasTruth = data.scores !== null;
  const columns = [
    {key: 'index', title: '#', value: k => k + 1},
    {key: 'size', title: 'nodes', value: k => members[k].length},
    {key: 'internal', title: 'internal edges', value: k => data.communities[k][0]},
    {key: 'density', title: 'density', value: k => {
      const n = members[k].length;
      return n < 2 ? 0 : data.communities[k][0] / (n * (n - 1) / 2);
    }, format: x => x.toFixed(3)},
  ];
  if (hasTruth) {
    columns.push({key: 'truth', title: 'best truth match', value: k => data.communities[k][1] + 1,
                  format: x => x > 0 ? String(x) : '–'});
    columns.push({key: 'f1', title: 'F1', value: k => data.communities[k][2], format: x => x.toFixed(3)});
  }
  if (consensus) columns.push({key: 'share', title: 'share of runs', value: k => consensus.shares[k],
                               format: x => x.toFixed(2)});
  columns.push({key: 'members', title: 'members', value: k => k, sortable: false});
  const pageRows = 50;
  // A table's pager: back, on, and which rows are shown.
  const drawPager = (pager, current, pages, rows, noun, hint, go) => {
    pager.textContent = '';
    const previous = html('button', '◀', pager);
    previous.disabled = current === 0;
    previous.addEventListener('click', () => go(current - 1));
    const next = html('button', '▶', pager);
    next.disabled = current + 1 >= pages;
    next.addEventListener('click', () => go(current + 1));
    pager.appendChild(document.createTextNode(noun + ' ' + (rows ? current * pageRows + 1 : 0) + '–' +
        Math.min(rows, (current + 1) * pageRows) + ' of ' + rows + ' (click a heading to sort, ' + hint + ')'));
  };
  let sortKey = 'index', sortDown = false, page = 0;
  const expanded = new Set();
  const headRow = document.querySelector('#communities thead tr');
  const headCells = columns.map(column => {
    const cell = html('th', column.title, headRow);
    cell.dataset.key = column.key;
    if (column.sortable !== false) cell.addEventListener('click', () => {
      sortDown = sortKey === column.key ? !sortDown : column.key !== 'index';
      sortKey = column.key;
      page = 0;
      renderTable();
    });
    return cell;
  });
  const body = document.querySelector('#communities tbody');
  const pager = document.getElementById('pager');
  let order = [];
  function renderTable() {
    const column = columns.find(c => c.key === sortKey);
    order = Array.from({length: communityCount}, (_, k) => k);
    order.sort((a, b) => (sortDown ? column.value(b) - column.value(a) : column.value(a) - column.value(b)) || a - b);
    headCells.forEach(cell => {
      cell.classList.toggle('sorted-down', cell.dataset.key === sortKey && sortDown);
      cell.classList.toggle('sorted-up', cell.dataset.key === sortKey && !sortDown);
    });
    const pages = Math.max(1, Math.ceil(communityCount / pageRows));
    page = Math.min(page, pages - 1);
    body.textContent = '';
    for (const k of order.slice(page * pageRows, (page + 1) * pageRows)) {
      const row = html('tr', undefined, body);
      row.dataset.community = k;
      row.dataset.size = members[k].length;
      if (k === chosen) row.className = 'chosen';
      for (const c of columns) {
        const cell = html('td', undefined, row);
        if (c.key === 'members') {
          cell.className = 'members';
          const all = members[k].map(nameOf);
          const open = expanded.has(k) || all.length <= 8;
          cell.appendChild(document.createTextNode((open ? all : all.slice(0, 8)).join(', ') + (open ? '' : ' … ')));
          if (all.length > 8) {
            const toggle = html('button', open ? ' (fewer)' : '(' + (all.length - 8) + ' more)', cell);
            toggle.className = 'link';
            toggle.addEventListener('click', event => {
              event.stopPropagation();
              expanded.has(k) ? expanded.delete(k) : expanded.add(k);
              renderTable();
            });
          }
          continue;
        }
        const value = c.value(k);
        cell.textContent = c.format ? c.format(value) : String(value);
      }
      row.addEventListener('click', () => choose(k));
    }
    drawPager(pager, page, pages, communityCount, 'communities', 'a row to pick the community out',
              to => { page = to; renderTable(); });
  }
  renderTable();

  // A consensus's node table gives the share of all runs that put the node
  // in each of its communities.
  const memberShare = (v, i) => {
    const share = consensus && consensus.memberShares ? consensus.memberShares[v][i] : null;
    return share === null || share === undefined ? '' : ' (' + Math.round(100 * share) + ' %)';
  };

  // The nodes' table: name, degree and communities, sortable, a page at a time.
  const nodeColumns = [
    {key: 'name', title: 'node', value: v => nameOf(v), text: true},
    {key: 'degree', title: 'degree', value: v => data.degree[v]},
    {key: 'count', title: 'communities', value: v => data.member[v].length},
    {key: 'list', title: 'its communities', value: v => v, sortable: false},
  ];
  let nodeSort = 'degree', nodeDown = true, nodePage = 0;
  const nodeHead = document.querySelector('#nodes-table thead tr');
  const nodeHeadCells = nodeColumns.map(column => {
    const cell = html('th', column.title, nodeHead);
    cell.dataset.key = column.key;
    if (column.sortable !== false) cell.addEventListener('click', () => {
      nodeDown = nodeSort === column.key ? !nodeDown : !column.text;
      nodeSort = column.key;
      nodePage = 0;
      renderNodes();
    });
    return cell;
  });
  const nodeBody = document.querySelector('#nodes-table tbody');
  const nodePager = document.getElementById('node-pager');
  function renderNodes() {
    const column = nodeColumns.find(c => c.key === nodeSort);
    const compare = column.text ? (a, b) => String(column.value(a)).localeCompare(String(column.value(b)))
                                : (a, b) => column.value(a) - column.value(b);
    const nodeOrder = Array.from({length: data.nodeCount}, (_, v) => v)
        .sort((a, b) => (nodeDown ? compare(b, a) : compare(a, b)) || a - b);
    nodeHeadCells.forEach(cell => {
      cell.classList.toggle('sorted-down', cell.dataset.key === nodeSort && nodeDown);
      cell.classList.toggle('sorted-up', cell.dataset.key === nodeSort && !nodeDown);
    });
    const pages = Math.max(1, Math.ceil(data.nodeCount / pageRows));
    nodePage = Math.min(nodePage, pages - 1);
    nodeBody.textContent = '';
    for (const v of nodeOrder.slice(nodePage * pageRows, (nodePage + 1) * pageRows)) {
      const row = html('tr', undefined, nodeBody);
      row.dataset.node = v;
      html('td', nameOf(v), row);
      html('td', String(data.degree[v]), row);
      html('td', String(data.member[v].length), row);
      html('td', data.member[v].map((k, i) => k + 1 + memberShare(v, i)).join(', ') || '–', row).className =
          'members';
      row.addEventListener('click', () => find(v));
    }
    drawPager(nodePager, nodePage, pages, data.nodeCount, 'nodes', 'a row to find the node',
              to => { nodePage = to; renderNodes(); });
  }

  renderNodes();

  // Finding a node by name (or a community by its number) and picking it out.
  const searchResult = document.getElementById('search-result');
  const nodeOfName = new Map();
  for (let v = 0; v < data.nodeCount; ++v) if (!nodeOfName.has(nameOf(v))) nodeOfName.set(nameOf(v), v);
  const marks = document.getElementById('marks');
  function find(v) {
    if (showingMap) showMap(false);
    nodeElements.forEach(shape => shape.classList.toggle('found', Number(shape.dataset.id) === v));
    const shown = nodeElements.some(shape => Number(shape.dataset.id) === v);
    // A ring around the node and its name on top, whatever the zoom.
    marks.textContent = '';
    const i = drawn.nodes.indexOf(v);
    if (i >= 0) {
      const [x, y] = place(i);
      element('circle', {class: 'found-ring', cx: x.toFixed(1), cy: y.toFixed(1), r: (radius * 2.6 + 4).toFixed(1)},
              marks);
      element('text', {class: 'found-name', x: (x + radius * 2.6 + 7).toFixed(1), y: (y + 4).toFixed(1),
                       'font-size': Math.max(11, radius * 2).toFixed(1)}, marks).textContent = nameOf(v);
    }
    searchResult.textContent = describe(v) + (shown ? '' : ' (not in the drawing)');
    info.textContent = describe(v);
  }
  document.getElementById('search').addEventListener('change', event => {
    const text = event.target.value.trim();
    const number = /^#\s*(\d+)$/.exec(text);
    if (number) {
      const k = Number(number[1]) - 1;
      if (k >= 0 && k < communityCount) {
        openCommunity(k);
        searchResult.textContent = 'community ' + (k + 1) + ': ' + members[k].length + ' nodes';
      } else {
        searchResult.textContent = 'no community ' + number[1];
      }
      return;
    }
    let v = nodeOfName.get(text);
    if (v === undefined && text) {
      const lower = text.toLowerCase();
      for (let u = 0; u < data.nodeCount && v === undefined; ++u)
        if (nameOf(u).toLowerCase().startsWith(lower)) v = u;
    }
    if (v === undefined) {
      searchResult.textContent = text ? 'no node named ' + text : '';
      nodeElements.forEach(shape => shape.classList.remove('found'));
      marks.textContent = '';
    } else {
      find(v);
    }
  });

  // Exports, made in the page: nothing is fetched or sent.
  const save = (name, type, text) => {
    const link = document.createElement('a');
    link.download = name;
    link.href = URL.createObjectURL(new Blob([text], {type}));
    document.body.appendChild(link);
    link.click();
    setTimeout(() => { URL.revokeObjectURL(link.href); link.remove(); }, 1000);
  };
  // A CSV field: quoted where it must be, and kept from reading as a
  // spreadsheet formula (a name from a file may start with = or @).
  const csv = value => {
    let text = String(value);
    if (/^[=+@\t\r]/.test(text) || /^-[^0-9]/.test(text)) text = "'" + text;
    return /[",\n\r]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
  };
  const base = String(data.title).replace(/[^A-Za-z0-9._-]+/g, '_');
  document.getElementById('export-svg').addEventListener('click', () => {
    const copy = drawing.cloneNode(true);
    copy.setAttribute('xmlns', 'http://www.w3.org/2000/svg');
    save(base + '.svg', 'image/svg+xml', '<?xml version="1.0" encoding="UTF-8"?>\n' +
         new XMLSerializer().serializeToString(copy) + '\n');
  });
  document.getElementById('export-communities').addEventListener('click', () => {
    const rows = ['community,nodes,internal_edges,members'];
    for (let k = 0; k < communityCount; ++k)
      rows.push([k + 1, members[k].length, data.communities[k][0], members[k].map(nameOf).join(' ')].map(csv).join(','));
    save(base + '_communities.csv', 'text/csv', rows.join('\n') + '\n');
  });
  document.getElementById('export-nodes').addEventListener('click', () => {
    const rows = ['node,degree,communities'];
    for (let v = 0; v < data.nodeCount; ++v)
      rows.push([nameOf(v), data.degree[v], data.member[v].map(k => k + 1).join(' ')].map(csv).join(','));
    save(base + '_nodes.csv', 'text/csv', rows.join('\n') + '\n');
  });

  // Charts.
  // `bottom`: the room under the x axis (for its labels and its title).
  const axes = (svg, width, height, title, xLabel, yLabel, bottom = 40) => {
    element('text', {x: width / 2, y: 16, 'text-anchor': 'middle', 'font-weight': 'bold'}, svg).textContent = title;
    element('text', {x: width / 2, y: height - 4, 'text-anchor': 'middle'}, svg).textContent = xLabel;
    element('text', {x: 12, y: (height - bottom + 28) / 2,
                     transform: 'rotate(-90 12 ' + (height - bottom + 28) / 2 + ')', 'text-anchor': 'middle'},
            svg).textContent = yLabel;
    element('line', {x1: 50, y1: height - bottom, x2: width - 10, y2: height - bottom, stroke: '#888'}, svg);
    element('line', {x1: 50, y1: 28, x2: 50, y2: height - bottom, stroke: '#888'}, svg);
  };
  const barChart = (id, title, xLabel, bins) => {
    const svg = document.getElementById(id);
    const width = Number(svg.getAttribute('width')), height = Number(svg.getAttribute('height'));
    const step = (width - 70) / Math.max(1, bins.length);
    // Labels wider than their bar (about 6 px a character) are set aslant,
    // so that "513–1024" and its neighbours do not run into each other.
    const widest = maxOf(bins.map(b => b[0].length)) * 6.2;
    const aslant = widest > step - 2;
    const bottom = aslant ? 40 + Math.ceil(widest * 0.6) : 40;
    axes(svg, width, height, title, xLabel, 'count', bottom);
    const most = Math.max(1, maxOf(bins.map(b => b[1])));
    bins.forEach(([label, count], i) => {
      const h = (height - bottom - 30) * count / most;
      const x = 55 + i * step;
      element('rect', {class: 'bar', x: x.toFixed(1), y: (height - bottom - h).toFixed(1),
          width: Math.max(1, step - 3).toFixed(1), height: h.toFixed(1)}, svg);
      element('title', {}, svg.lastChild).textContent = label + ': ' + count;
      if (bins.length > 16 && i % Math.ceil(bins.length / 16) !== 0) return;
      const lx = x + step / 2, ly = height - bottom + 13;
      element('text', aslant
          ? {x: lx.toFixed(1), y: ly.toFixed(1), 'text-anchor': 'end',
             transform: 'rotate(-40 ' + lx.toFixed(1) + ' ' + ly.toFixed(1) + ')'}
          : {x: lx.toFixed(1), y: ly.toFixed(1), 'text-anchor': 'middle'}, svg).textContent = label;
    });
    element('text', {x: 46, y: 34, 'text-anchor': 'end'}, svg).textContent = most;
  };
  // Sizes in bins that double: 1, 2, 3–4, 5–8, ...
  const sizes = members.map(m => m.length);
  const sizeBins = [];
  const largest = maxOf(sizes);
  for (let low = 1, high = 1; sizes.length && low <= largest; low = high + 1, high *= 2) {
    sizeBins.push([low === high ? String(low) : low + '–' + high, sizes.filter(s => s >= low && s <= high).length]);
  }
  barChart('sizes-chart', 'Community sizes', 'nodes in the community', sizeBins);
  const counts = [];
  data.member.forEach(list => { counts[list.length] = (counts[list.length] || 0) + 1; });
  barChart('memberships-chart', 'Memberships per node', 'communities a node is in',
           Array.from(counts, (count, m) => [String(m), count || 0]));

  const history = data.history;
  const historyPanel = document.getElementById('history-panel');
  if (!history || history.length === 0) {
    historyPanel.style.display = 'none';
  } else {
    const svg = document.getElementById('history-chart');
    const width = Number(svg.getAttribute('width')), height = Number(svg.getAttribute('height'));
    axes(svg, width, height, 'Fitness by generation (blue: best, red: worst parent)', 'generation (log scale)',
         'fitness');
    const lastGeneration = history[history.length - 1][0];
    const xOf = g => 55 + (width - 70) * Math.log10(g + 1) / Math.max(1e-9, Math.log10(lastGeneration + 1));
    const values = history.flatMap(row => [row[1], row[2]]);
    const low = minOf(values), high = maxOf(values);
    const yOf = f => height - 45 - (height - 80) * (high > low ? (f - low) / (high - low) : 0.5);
    // Ticks at the initial population, then generations 1, 10, 100, ...;
    // from 10⁴ on as powers, so that the last one stays inside the chart.
    const superscript = k => String(k).replace(/\d/g, d => '⁰¹²³⁴⁵⁶⁷⁸⁹'[d]);
    for (const [k, g] of [[-1, 0]].concat(Array.from({length: Math.floor(Math.log10(Math.max(1, lastGeneration))) + 1},
                                                     (_, k) => [k, 10 ** k]).filter(([, g]) => g <= lastGeneration))) {
      element('text', {class: 'tick', x: xOf(g).toFixed(1), y: height - 27, 'text-anchor': 'middle'}, svg)
          .textContent = k < 4 ? String(g) : '10' + superscript(k);
    }
    element('text', {x: 46, y: yOf(high) + 4, 'text-anchor': 'end'}, svg).textContent = high.toFixed(4);
    element('text', {x: 46, y: yOf(low) + 4, 'text-anchor': 'end'}, svg).textContent = low.toFixed(4);
    for (const [column, name] of [[2, 'worst'], [1, 'best']]) {
      element('polyline', {class: name + '-line', points: history.map(row =>
          xOf(row[0]).toFixed(1) + ',' + yOf(row[column]).toFixed(1)).join(' ')}, svg);
      history.forEach(row => {
        const point = element('circle', {class: name + '-point', r: 2, cx: xOf(row[0]).toFixed(1),
            cy: yOf(row[column]).toFixed(1)}, svg);
        element('title', {}, point).textContent = 'generation ' + row[0] + ': ' + name + ' ' + row[column];
      });
    }
  }

  // Scores against the truth.
  const scores = data.scores;
  if (!scores) {
    document.getElementById('scores-section').style.display = 'none';
  } else {
    const table = document.getElementById('scores');
    const head = html('tr', undefined, table);
    html('th', 'measure', head);
    html('th', 'value', head);
    html('th', '', head);
    for (const [name, value, what] of [
        ['known communities', scores.truthCommunities, 'in the truth file'],
        ['ONMI (max)', scores.onmi_max, '1: the same communities, 0: unrelated'],
        ['ONMI (LFK)', scores.onmi_lfk, 'the same, normalised as Lancichinetti, Fortunato and Kertész'],
        ['Omega index', scores.omega, 'pairs of nodes that share as many communities in both, beyond chance'],
        ['F1 (both ways)', scores.f1, 'each community against its best match, averaged both ways']]) {
      const row = html('tr', undefined, table);
      html('td', name, row);
      html('td', typeof value === 'number' && !Number.isInteger(value) ? value.toFixed(4) : String(value), row);
      html('td', what, row).className = 'what';
    }
  }
  document.body.dataset.ready = 'yes';
})();
