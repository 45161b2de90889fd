// The template image picker of the find-object form: the user's image
// library with search, paging and an upload dialog.
import { useCallback, useEffect, useRef, useState } from "react";
import { z } from "zod";
import { Helpers, UserImageService, type SelectImageResponse, type UserImageDto } from "@/api/settings";
import { Modal, Spinner } from "@/ui/primitives";
import { notify } from "@/ui/toast";
import { Messages } from "./widgets";

const PAGE_SIZE = 9;
const SEARCH_DELAY_MS = 500;

export function ImagePicker(props: { selectedId: number | null; onSelect: (image: UserImageDto | null) => void }) {
  const [search, setSearch] = useState("");
  const [query, setQuery] = useState("");
  const [page, setPage] = useState(1);
  const [images, setImages] = useState<UserImageDto[]>([]);
  const [totalPages, setTotalPages] = useState(0);
  const [loading, setLoading] = useState(false);
  const [uploadOpen, setUploadOpen] = useState(false);
  const [reload, setReload] = useState(0);
  const grid = useRef<HTMLDivElement>(null);
  const appended = useRef(false);

  // The search applies once typing pauses, from page 1 again.
  useEffect(() => {
    if (search === query) return;
    const timer = setTimeout(() => {
      setQuery(search);
      setPage(1);
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [search, query]);

  useEffect(() => {
    let live = true;
    setLoading(true);
    UserImageService.ListUserImages({ page, page_size: PAGE_SIZE, name: query }).then(
      (answer) => {
        if (!live) return;
        const rows = answer.rows ?? [];
        setImages((old) => (page === 1 ? rows : [...old, ...rows]));
        setTotalPages(answer.total_pages);
        appended.current = page > 1;
        setLoading(false);
      },
      () => live && setLoading(false),
    );
    return () => {
      live = false;
    };
  }, [page, query, reload]);

  useEffect(() => {
    if (appended.current && grid.current) {
      appended.current = false;
      grid.current.scrollTop = grid.current.scrollHeight;
    }
  }, [images]);

  const uploaded = useCallback(
    (image: UserImageDto) => {
      props.onSelect(image);
      setPage(1);
      setReload((n) => n + 1);
    },
    [props],
  );

  return (
    <div className="image-picker">
      <input className="input" placeholder="Search ..." aria-label="Search images" value={search} onChange={(e) => setSearch(e.target.value)} />
      <div className="image-grid-wrap">
        <div className="image-grid" ref={grid} role="list" aria-label="Images">
          <button type="button" className="image-tile image-upload" onClick={() => setUploadOpen(true)}>
            + Upload Image
          </button>
          {images.map((img) => (
            <button
              key={img.id}
              type="button"
              role="listitem"
              className={img.id === props.selectedId ? "image-tile selected" : "image-tile"}
              aria-pressed={img.id === props.selectedId}
              aria-label={img.name}
              onClick={() => props.onSelect(img.id === props.selectedId ? null : img)}
            >
              <img src={img.url} alt="" />
              <span>{img.name}</span>
            </button>
          ))}
        </div>
        {loading ? (
          <div className="image-grid-cover">
            <Spinner />
          </div>
        ) : null}
      </div>
      {page < totalPages ? (
        <button type="button" className="button secondary small" disabled={loading} onClick={() => setPage((p) => p + 1)}>
          Load more
        </button>
      ) : null}
      <UploadDialog open={uploadOpen} onOpenChange={setUploadOpen} onUploaded={uploaded} />
    </div>
  );
}

const nameRule = z.string().min(3, "Name must be at least 3 characters").max(255, "Name must be at most 255 characters");

function mimeOf(path: string): string {
  const ext = path.toLowerCase().split(".").pop() ?? "";
  if (ext === "png") return "image/png";
  if (ext === "webp") return "image/webp";
  return "image/jpeg";
}

function UploadDialog(props: { open: boolean; onOpenChange: (o: boolean) => void; onUploaded: (img: UserImageDto) => void }) {
  const [name, setName] = useState("");
  const [nameTouched, setNameTouched] = useState(false);
  const [file, setFile] = useState<SelectImageResponse | null>(null);
  const [fileTouched, setFileTouched] = useState(false);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (props.open) {
      setName("");
      setNameTouched(false);
      setFile(null);
      setFileTouched(false);
    }
  }, [props.open]);

  const nameCheck = nameRule.safeParse(name);
  const nameMessages = nameCheck.success ? [] : nameCheck.error.issues.map((i) => i.message);
  const valid = nameCheck.success && file !== null;

  const choose = async () => {
    setFileTouched(true);
    try {
      setFile(await Helpers.SelectImage());
    } catch {
      // Nothing chosen.
    }
  };

  const upload = async () => {
    if (!valid || !file || busy) return;
    setBusy(true);
    try {
      const image = await UserImageService.UploadImageToLibrary({ name, image_path: file.Filename });
      notify.success("Image uploaded successfully");
      props.onUploaded(image);
      props.onOpenChange(false);
    } catch {
      notify.error("Failed to upload image. Please try again.");
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal open={props.open} onOpenChange={props.onOpenChange} title="Upload Image">
      <div className="field">
        <label htmlFor="upload-name" className="field-label">
          Name
        </label>
        <input
          id="upload-name"
          className="input"
          placeholder="Give your image a name to make it easier to find"
          value={name}
          onChange={(e) => {
            setName(e.target.value);
            setNameTouched(true);
          }}
        />
        <Messages list={nameTouched ? nameMessages : []} />
      </div>
      <div className="field">
        <span className="field-label">Image</span>
        {file ? (
          <div className="upload-preview">
            <img src={`data:${mimeOf(file.Filename)};base64,${file.Base64Image}`} alt="Chosen image" />
            <button type="button" className="button secondary small" onClick={() => setFile(null)}>
              Remove image
            </button>
          </div>
        ) : (
          <button type="button" className="upload-drop" onClick={choose}>
            <span>Click to upload or drag and drop</span>
            <span className="muted small">PNG, JPG or WEBP (max. 2MB)</span>
          </button>
        )}
        <Messages list={fileTouched && !file ? ["Image is required"] : []} />
      </div>
      <div className="dialog-actions">
        <button type="button" className="button" disabled={!valid || busy} onClick={upload}>
          Upload Image
        </button>
      </div>
    </Modal>
  );
}
